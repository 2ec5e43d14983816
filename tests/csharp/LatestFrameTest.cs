// The newest-frame path of the binding (CameraCapture without a handler and
// TryCopyLatest), on the library's camera: every layout, bottom-up and
// top-down, with the frames' numbers and times; what a caller gets with an
// array too small and when nothing new came; a reader polling as fast as it
// can; and that polling allocates nothing, the copies converted by the
// library straight into the caller's array.
using System;
using System.Diagnostics;
using System.Threading;
using DsCapture;

static class LatestFrameTest
{
    const int Camera = 1;

    static void Check(bool ok, string what)
    {
        CameraTest.Check(ok, what);
    }

    static int Stride(PixelLayout layout, int width)
    {
        return layout == PixelLayout.Bgr24 ? (width * 3 + 3) & ~3
             : layout == PixelLayout.Rgb24 ? width * 3 : width * 4;
    }

    // Polls until a new frame is copied or the test's timeout passes.
    static bool CopyNext(CameraCapture camera, byte[] into, PixelLayout layout, bool topDown, out FrameInfo info)
    {
        FrameInfo taken = new FrameInfo();
        bool copied = CameraTest.WaitFor(() => camera.TryCopyLatest(into, layout, topDown, out taken));
        info = taken;
        return copied;
    }

    static void EveryLayout()
    {
        using (var camera = new CameraCapture(Camera)) {
            var into = new byte[0];
            FrameInfo info;
            Check(!camera.TryCopyLatest(into, PixelLayout.Rgba32, out info) && info.ByteCount == 0,
                  "no frame before Start");
            camera.Start();
            Check(CameraTest.WaitFor(() => !camera.TryCopyLatest(into, PixelLayout.Rgba32, out info) &&
                                           info.ByteCount > 0) &&
                  info.Width == 320 && info.Height == 240 && info.ByteCount == 320 * 240 * 4,
                  "an empty array learns the frame's size");
            long last = 0;
            long lastReceived = 0;
            var layouts = new[] { PixelLayout.Bgr24, PixelLayout.Rgb24, PixelLayout.Bgra32, PixelLayout.Rgba32 };
            foreach (PixelLayout layout in layouts) {
                foreach (bool topDown in new[] { false, true }) {
                    string name = layout + (topDown ? " top-down" : "");
                    into = new byte[320 * 240 * 4];
                    Check(CopyNext(camera, into, layout, topDown, out info), name + ": a frame is copied");
                    int stride = Stride(layout, 320);
                    Check(info.Layout == layout && info.TopDown == topDown && info.Stride == stride &&
                          info.ByteCount == stride * 240 && info.DeviceNumber == Camera + 1,
                          name + ": " + stride + "-byte rows from device " + (Camera + 1));
                    Check(CameraTest.ShowsBarsOnTop(into, 320, 240, stride, layout, topDown),
                          name + ": the colour bars along the picture's top, in the layout's order");
                    Check(info.Sequence > last && info.Sequence == camera.Frames &&
                          info.Times.ReceivedTime > lastReceived,
                          name + ": a newer frame, numbered, received later");
                    last = info.Sequence;
                    lastReceived = info.Times.ReceivedTime;
                }
            }
            // A camera with a capture pin only: the platform's Smart Tee
            // takes the camera's times off the frames.
            Check(!info.Times.HasSampleTime && !info.Times.CountsLost, "no camera times through the tee");
        }
        Check(SimulatedPlatform.Stats(Camera).filtersAlive == 0, "the camera without a handler closes");
    }

    static void NothingNewAndSmallArrays()
    {
        using (var camera = new CameraCapture(Camera)) {
            camera.Start();
            var into = new byte[320 * 240 * 3];
            FrameInfo info;
            Check(CopyNext(camera, into, PixelLayout.Rgb24, false, out info), "a frame while running");
            camera.Stop();
            // Stopped: the newest frame is there once more at most, then nothing is new.
            camera.TryCopyLatest(into, PixelLayout.Rgb24, out info);
            into[0] = 99;
            Check(!camera.TryCopyLatest(into, PixelLayout.Rgb24, out info) && info.ByteCount == 0 &&
                  into[0] == 99, "nothing new: nothing copied");

            camera.Start();
            var small = new byte[320 * 240 * 4 - 1];
            Check(CameraTest.WaitFor(() => !camera.TryCopyLatest(small, PixelLayout.Rgba32, out info) &&
                                           info.ByteCount > 0) &&
                  info.ByteCount == 320 * 240 * 4, "an array one byte short: refused, described");
            long waiting = info.Sequence;
            camera.Stop();
            var enough = new byte[info.ByteCount];
            Check(camera.TryCopyLatest(enough, PixelLayout.Rgba32, out info) && info.Sequence >= waiting,
                  "the frame waits for an array of its size");
        }
    }

    // The reader copies as fast as it can: each frame once, newest first,
    // each whole.
    static void FastReader()
    {
        using (var camera = new CameraCapture(Camera)) {
            camera.Start();
            var into = new byte[320 * 240 * 4];
            int copies = 0, older = 0, broken = 0;
            long previous = 0;
            var clock = Stopwatch.StartNew();
            while (copies < 10 && clock.ElapsedMilliseconds < CameraTest.Timeout) {
                FrameInfo info;
                if (!camera.TryCopyLatest(into, PixelLayout.Bgra32, out info))
                    continue;
                copies++;
                if (info.Sequence <= previous)
                    older++;
                if (!CameraTest.ShowsBarsOnTop(into, 320, 240, info.Stride, PixelLayout.Bgra32))
                    broken++;
                previous = info.Sequence;
            }
            Check(copies == 10, "the reader got " + copies + " frames while they streamed");
            Check(older == 0, "each copy was a newer frame than the one before");
            Check(broken == 0, "each copy showed the camera's picture");
        }
    }

    static void BadArguments()
    {
        FrameInfo info;
        using (var camera = new CameraCapture(Camera)) {
            CameraTest.Throws<ArgumentNullException>(() => camera.TryCopyLatest(null, PixelLayout.Bgr24, out info),
                                                     "a null array");
        }
        using (var camera = new CameraCapture(Camera, frame => { })) {
            CameraTest.Throws<InvalidOperationException>(() => camera.TryCopyLatest(new byte[16], out info),
                                                         "TryCopyLatest on a camera with a handler");
        }
    }

    // Polling at 640x480 into RGBA32, new frames and none: no allocation.
    static void NoGarbage()
    {
        using (var camera = new CameraCapture(Camera)) {
            camera.SetResolution(640, 480, 30);
            camera.Start();
            var into = new byte[640 * 480 * 4];
            FrameInfo info;
            Check(CopyNext(camera, into, PixelLayout.Rgba32, false, out info) && info.Width == 640,
                  "640x480 frames");
            var clock = Stopwatch.StartNew();
            long before = GC.GetAllocatedBytesForCurrentThread();
            int copied = 0;
            while (copied < 20 && clock.ElapsedMilliseconds < CameraTest.Timeout) {
                if (camera.TryCopyLatest(into, PixelLayout.Rgba32, out info))
                    copied++;
            }
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
            Check(copied == 20 && allocated == 0,
                  copied + " frames at 640x480 polled and copied as RGBA allocate " + allocated + " bytes");
        }
    }

    public static void Run()
    {
        EveryLayout();
        NothingNewAndSmallArrays();
        FastReader();
        BadArguments();
        NoGarbage();
    }
}
