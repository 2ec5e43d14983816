// The newest-frame path of the binding (CameraCapture without a handler and
// TryCopyLatest): frames in each layout from the library's camera, what a
// reader gets when it is slow or its array is small, and that frames cost
// no allocation once the first ones came. Frames of our own go in through
// the same static callback the library calls, on a capture without a
// device, so that the test decides what every frame holds.
using System;
using System.Diagnostics;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using DsCapture;

static class LatestFrameTest
{
    // A position without a device: the library opens a capture there that
    // never calls back, so every frame of it is the test's.
    const int Deviceless = 7;

    // The callback the binding hands to the library.
    static Native.FrameCallback Callback()
    {
        FieldInfo field = typeof(CameraCapture).GetField("s_callback", BindingFlags.NonPublic | BindingFlags.Static);
        return (Native.FrameCallback)field.GetValue(null);
    }

    // A native frame of BGR rows padded to 4 bytes, from the bytes given.
    sealed class NativeFrame : IDisposable
    {
        public NativeFrame(int width, int height)
        {
            Width = width;
            Height = height;
            Bytes = ((width * 3 + 3) & ~3) * height;
            Pixels = Marshal.AllocHGlobal(Bytes);
        }

        public int Width { get; private set; }
        public int Height { get; private set; }
        public int Bytes { get; private set; }
        public IntPtr Pixels { get; private set; }

        public void Fill(byte[] bytes)
        {
            Marshal.Copy(bytes, 0, Pixels, Bytes);
        }

        // Through the library's path into the camera at `index`.
        public void Deliver(Native.FrameCallback callback, int index)
        {
            callback(Pixels, Width * Height * 3, Width, Height, index + 1, 0, 0);
        }

        public void Dispose()
        {
            Marshal.FreeHGlobal(Pixels);
        }
    }

    // Every byte of a frame numbered `sequence`: the number in the first
    // eight, then its low byte throughout; a copy torn between two frames
    // shows as bytes of both.
    static byte[] NumberedFrame(int bytes, long sequence)
    {
        var frame = new byte[bytes];
        for (int at = 8; at < bytes; at++)
            frame[at] = (byte)sequence;
        BitConverter.GetBytes(sequence).CopyTo(frame, 0);
        return frame;
    }

    static bool IsWholeFrame(byte[] copy, int bytes, long sequence)
    {
        if (BitConverter.ToInt64(copy, 0) != sequence)
            return false;
        for (int at = 8; at < bytes; at++)
            if (copy[at] != (byte)sequence)
                return false;
        return true;
    }

    static void FromTheCamera()
    {
        using (var camera = new CameraCapture(1)) {
            var into = new byte[0];
            FrameInfo info;
            Check(!camera.TryCopyLatest(into, out info) && info.ByteCount == 0, "no frame before Start");
            camera.Start();
            Check(CameraTest.WaitFor(() => camera.Frames >= 2), "frames arrive without a handler");
            Check(!camera.TryCopyLatest(into, out info) && info.Width == 320 && info.Height == 240 &&
                  info.ByteCount == 230400, "an empty array learns the frame's size");
            foreach (PixelLayout layout in new[] { PixelLayout.Bgr24, PixelLayout.Rgb24, PixelLayout.Rgba32 }) {
                FrameInfo taken = new FrameInfo();
                into = new byte[320 * 240 * 4];
                long before = camera.Frames;
                Check(CameraTest.WaitFor(() => camera.TryCopyLatest(into, layout, out taken)),
                      layout + ": a frame is copied");
                int stride = layout == PixelLayout.Rgba32 ? 1280 : 960;
                Check(taken.Layout == layout && taken.Stride == stride && taken.ByteCount == stride * 240 &&
                      taken.DeviceNumber == 2 && taken.Sequence >= before,
                      layout + ": " + stride + "-byte rows from device 2, the newest frame");
                Check(CameraTest.ShowsBarsOnTop(into, 320, 240, stride, layout),
                      layout + ": the colour bars along the last row, in the layout's order");
            }
        }
        Check(SimulatedPlatform.Stats(1).filtersAlive == 0, "the camera without a handler closes");
    }

    static void BadArguments()
    {
        FrameInfo info;
        using (var camera = new CameraCapture(Deviceless)) {
            CameraTest.Throws<ArgumentNullException>(() => camera.TryCopyLatest(null, out info), "a null array");
        }
        using (var camera = new CameraCapture(Deviceless, frame => { })) {
            CameraTest.Throws<InvalidOperationException>(() => camera.TryCopyLatest(new byte[16], out info),
                                                         "TryCopyLatest on a camera with a handler");
        }
    }

    // Width 5: rows of 15 bytes padded to 16, which only Bgr24 keeps.
    static void Layouts()
    {
        var rows = new byte[] {
            1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0,
            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 0,
        };
        var cases = new[] {
            new { Layout = PixelLayout.Bgr24, Stride = 16, Bytes = rows },
            new { Layout = PixelLayout.Rgb24, Stride = 15, Bytes = new byte[] {
                3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13,
                23, 22, 21, 26, 25, 24, 29, 28, 27, 32, 31, 30, 35, 34, 33 } },
            new { Layout = PixelLayout.Rgba32, Stride = 20, Bytes = new byte[] {
                3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255, 15, 14, 13, 255,
                23, 22, 21, 255, 26, 25, 24, 255, 29, 28, 27, 255, 32, 31, 30, 255, 35, 34, 33, 255 } },
        };
        Native.FrameCallback callback = Callback();
        using (var camera = new CameraCapture(Deviceless))
        using (var frame = new NativeFrame(5, 2)) {
            frame.Fill(rows);
            foreach (var test in cases) {
                frame.Deliver(callback, Deviceless);
                var into = new byte[test.Bytes.Length + 1];
                into[into.Length - 1] = 99;
                FrameInfo info;
                bool copied = camera.TryCopyLatest(into, test.Layout, out info);
                bool same = true;
                for (int at = 0; at < test.Bytes.Length; at++)
                    same &= into[at] == test.Bytes[at];
                Check(copied && same && info.Stride == test.Stride && info.ByteCount == test.Bytes.Length &&
                      into[into.Length - 1] == 99, test.Layout + ": the pixels, swizzled, and nothing beyond");
            }
        }
    }

    static void NewestAndSmallArrays()
    {
        Native.FrameCallback callback = Callback();
        using (var camera = new CameraCapture(Deviceless))
        using (var small = new NativeFrame(16, 8))
        using (var large = new NativeFrame(24, 8)) {
            var into = new byte[small.Bytes];
            FrameInfo info;
            for (long sequence = 1; sequence <= 3; sequence++) {
                small.Fill(NumberedFrame(small.Bytes, sequence));
                small.Deliver(callback, Deviceless);
            }
            Check(camera.TryCopyLatest(into, out info) && info.Sequence == 3 && IsWholeFrame(into, small.Bytes, 3) &&
                  info.DeviceNumber == Deviceless + 1, "three frames unread: the copy is the third");
            Check(!camera.TryCopyLatest(into, out info), "nothing new: nothing copied");

            large.Fill(NumberedFrame(large.Bytes, 4));
            large.Deliver(callback, Deviceless);
            Check(!camera.TryCopyLatest(into, out info) && info.Width == 24 && info.ByteCount == large.Bytes &&
                  info.Sequence == 4 && IsWholeFrame(into, small.Bytes, 3),
                  "a larger frame than the array: refused, described, the array untouched");
            into = new byte[info.ByteCount];
            Check(camera.TryCopyLatest(into, out info) && info.Sequence == 4 && IsWholeFrame(into, large.Bytes, 4),
                  "the frame waits for an array of its size");
        }
    }

    // Frames come as fast as the writer makes them; the reader checks every
    // byte of each copy and comes back only once three newer frames came.
    static void SlowReader()
    {
        Native.FrameCallback callback = Callback();
        const int Width = 64, Height = 48;
        int bytes = Width * 3 * Height;
        const int Reads = 300;
        using (var camera = new CameraCapture(Deviceless))
        using (var frame = new NativeFrame(Width, Height)) {
            var frames = new byte[8][];
            var stop = new ManualResetEventSlim();
            var writer = new Thread(() => {
                for (long sequence = 1; !stop.IsSet; sequence++) {
                    if (frames[sequence % 8] == null || BitConverter.ToInt64(frames[sequence % 8], 0) != sequence)
                        frames[sequence % 8] = NumberedFrame(bytes, sequence);
                    frame.Fill(frames[sequence % 8]);
                    frame.Deliver(callback, Deviceless);
                }
            });
            writer.Start();
            var into = new byte[bytes];
            int reads = 0, stale = 0, torn = 0, late = 0, queued = 0;
            long previous = 0;
            var clock = Stopwatch.StartNew();
            while (reads < Reads && clock.ElapsedMilliseconds < CameraTest.Timeout) {
                long published = camera.Frames;
                FrameInfo info;
                if (!camera.TryCopyLatest(into, out info)) {
                    if (published > previous)
                        late++; // a newer frame had come, and was not given
                    continue;
                }
                reads++;
                if (info.Sequence < published || info.Sequence <= previous)
                    stale++;
                if (!IsWholeFrame(into, bytes, info.Sequence))
                    torn++;
                if (previous > 0 && info.Sequence - previous < 3)
                    queued++; // an older frame than the newest, kept for the reader
                previous = info.Sequence;
                while (camera.Frames < previous + 3 && clock.ElapsedMilliseconds < CameraTest.Timeout)
                    Thread.Yield();
            }
            stop.Set();
            writer.Join();
            Check(reads == Reads, "the reader got " + reads + " frames while they streamed");
            Check(stale == 0 && late == 0, "every copy was the newest frame at the time of the call");
            Check(torn == 0, "every copy was one whole frame");
            Check(queued == 0, "the frames that came while the reader was away were replaced, not queued");
        }
    }

    // Bytes allocated on this thread for `frames` frames delivered and
    // copied, after `warmUp` of them.
    static long AllocatedPerFrames(CameraCapture camera, bool read, int warmUp, int frames)
    {
        Native.FrameCallback callback = Callback();
        using (var frame = new NativeFrame(640, 480)) {
            var into = new byte[640 * 480 * 4];
            FrameInfo info;
            long before = 0;
            for (int round = 0; round < warmUp + frames; round++) {
                if (round == warmUp)
                    before = GC.GetAllocatedBytesForCurrentThread();
                frame.Deliver(callback, camera.Index);
                if (read)
                    camera.TryCopyLatest(into, PixelLayout.Rgba32, out info);
            }
            return GC.GetAllocatedBytesForCurrentThread() - before;
        }
    }

    static void NoGarbage()
    {
        long handler, latest;
        using (var camera = new CameraCapture(Deviceless, frame => { }))
            handler = AllocatedPerFrames(camera, false, 3, 50);
        Check(handler >= 50 * 640 * 480 * 3, "a handler's frames allocate a copy each: " + handler + " bytes");
        using (var camera = new CameraCapture(Deviceless))
            latest = AllocatedPerFrames(camera, true, 3, 100);
        Check(latest == 0, "100 frames at 640x480 stored and copied as RGBA allocate " + latest + " bytes");
    }

    static void Check(bool ok, string what)
    {
        CameraTest.Check(ok, what);
    }

    public static void Run()
    {
        FromTheCamera();
        BadArguments();
        Layouts();
        NewestAndSmallArrays();
        SlowReader();
        NoGarbage();
    }
}
