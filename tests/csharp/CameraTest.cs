// Drives bindings/csharp/DsCapture.cs under Mono against the library built
// for the simulated platform, as a C# client would: listing with a nameless
// device first, frames and their layout, a size change while running, a
// handler that throws, a delegate whose camera the client dropped, calls
// from a handler, bad arguments, and a process that exits with a capture
// running. Ends with the platform's counters showing nothing left behind.
//
//   mono CameraTest.exe          every scenario; exit code 0 when all pass
//   mono CameraTest.exe exit-open   (child) returns from Main mid-capture
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;
using DsCapture;

static class CameraTest
{
    internal const int Timeout = 10000;
    const string NamedA = "CameraCapture A";
    const string NamedB = "Kamera \u00dc \U0001F3A5";
    static int s_failures;

    internal static void Check(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok)
            s_failures++;
    }

    // Polls until the condition holds or the timeout passes.
    internal static bool WaitFor(Func<bool> condition)
    {
        var clock = Stopwatch.StartNew();
        while (!condition()) {
            if (clock.ElapsedMilliseconds > Timeout)
                return false;
            Thread.Sleep(5);
        }
        return true;
    }

    internal static void Throws<T>(Action action, string what) where T : Exception
    {
        try {
            action();
            Check(false, what + " throws " + typeof(T).Name);
        } catch (T) {
            Check(true, what + " throws " + typeof(T).Name);
        }
    }

    static bool ShowsBarsOnTop(Frame frame)
    {
        return ShowsBarsOnTop(frame.Pixels, frame.Width, frame.Height, frame.Stride, PixelLayout.Bgr24);
    }

    // The colour bars of the camera's picture along its top line: with
    // rows bottom-up that is the last row in memory, top-down the first.
    // The moving bar may cover one of them.
    internal static bool ShowsBarsOnTop(byte[] pixels, int width, int height, int stride, PixelLayout layout,
                                        bool topDown = false)
    {
        byte[][] bars = {
            new byte[] {191, 191, 191}, new byte[] {191, 191, 0}, new byte[] {0, 191, 191},
            new byte[] {0, 191, 0}, new byte[] {191, 0, 191}, new byte[] {191, 0, 0},
            new byte[] {0, 0, 191},
        };
        int topRow = topDown ? 0 : (height - 1) * stride;
        int pixelBytes = layout == PixelLayout.Rgba32 || layout == PixelLayout.Bgra32 ? 4 : 3;
        // bars[] is R, G, B; Bgr24 and Bgra32 hold B, G, R.
        int red = layout == PixelLayout.Bgr24 || layout == PixelLayout.Bgra32 ? 2 : 0, blue = 2 - red;
        int matching = 0;
        for (int bar = 0; bar < 7; bar++) {
            int x = width * (2 * bar + 1) / 14;
            int at = topRow + pixelBytes * x;
            if (pixels[at + red] == bars[bar][0] && pixels[at + 1] == bars[bar][1] &&
                pixels[at + blue] == bars[bar][2] && (pixelBytes == 3 || pixels[at + 3] == 255))
                matching++;
        }
        return matching >= 6;
    }

    static void Listing()
    {
        IList<CameraInfo> cameras = CameraCapture.List();
        Check(Native.GetCaptureCount() == 2, "the count skips the nameless device");
        Check(cameras.Count == 2, "List finds both named cameras");
        if (cameras.Count == 2) {
            Check(cameras[0].Index == 1 && cameras[0].Name == NamedA, "first camera at position 1: " + cameras[0]);
            Check(cameras[1].Index == 2 && cameras[1].Name == NamedB, "second camera at position 2, name decoded");
        }
        Check(CameraCapture.GetName(0) == null, "the nameless device has no name");
        Check(CameraCapture.GetName(-1) == null && CameraCapture.GetName(3) == null && CameraCapture.GetName(5000) == null,
              "no name outside the list");
        Check(SimulatedPlatform.SimLiveBstrs() == 0, "every name was freed");
    }

    static void Frames()
    {
        Frame last = null;
        using (var camera = new CameraCapture(1, frame => Volatile.Write(ref last, frame))) {
            Check(camera.Frames == 0, "a new camera is stopped");
            camera.Start();
            Check(WaitFor(() => camera.Frames >= 3), "frames arrive after Start");
            Frame frame = Volatile.Read(ref last);
            Check(frame != null && frame.Width == 320 && frame.Height == 240 && frame.Stride == 960 &&
                  frame.Pixels.Length == 230400, "320x240 frames, 960-byte rows");
            Check(frame != null && frame.DeviceNumber == 2, "device number is position + 1");
            Check(frame != null && ShowsBarsOnTop(frame), "the picture's top line is the last row");

            // The simulated camera, like most, refuses a new size while it
            // runs; the library stops it for the change and runs it again.
            camera.SetResolution(640, 480, 30);
            Check(SimulatedPlatform.Stats(1).running == 1, "a size change leaves the camera running");
            Check(WaitFor(() => Volatile.Read(ref last).Width == 640), "640x480 after a running change");
            frame = Volatile.Read(ref last);
            Check(frame.Height == 480 && frame.Stride == 1920 && frame.Pixels.Length == 921600 &&
                  ShowsBarsOnTop(frame), "the 640x480 frame is whole");
            int width, height;
            camera.GetRequestedResolution(out width, out height);
            Check(width == 640 && height == 480, "the requested size reads back");

            camera.Stop();
            Check(SimulatedPlatform.Stats(1).running == 0, "Stop stops the device");
            long stopped = camera.Frames;
            camera.Start();
            Check(WaitFor(() => camera.Frames > stopped), "Start after Stop delivers again");
        }
        Check(SimulatedPlatform.Stats(1).filtersAlive == 0, "Dispose lets the device go");
        Check(SimulatedPlatform.SimLiveObjects("FilterGraph") == 0, "Dispose releases the graph");
    }

    static void HandlerThrows()
    {
        using (var camera = new CameraCapture(2, frame => { throw new ApplicationException("handler " + frame.Width); })) {
            camera.Start();
            Check(WaitFor(() => camera.HandlerErrors >= 3), "frames keep coming while the handler throws");
            Check(camera.LastHandlerError is ApplicationException &&
                  camera.LastHandlerError.Message == "handler 320", "the handler's exception is kept");
        }
        Check(SimulatedPlatform.Stats(2).filtersAlive == 0, "a throwing handler's camera closes");
    }

    static WeakReference OpenAndDrop(int[] counter)
    {
        var camera = new CameraCapture(1, frame => Interlocked.Increment(ref counter[0]));
        camera.Start();
        return new WeakReference(camera);
    }

    static void DroppedCamera()
    {
        var counter = new int[1];
        WeakReference camera = OpenAndDrop(counter);
        Check(WaitFor(() => Volatile.Read(ref counter[0]) > 0), "the dropped camera delivers");
        for (int round = 0; round < 3; round++) {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        int seen = Volatile.Read(ref counter[0]);
        Check(WaitFor(() => Volatile.Read(ref counter[0]) > seen + 3), "frames go on after a collection");
        Check(camera.IsAlive, "an open camera stays reachable");
        ((CameraCapture)camera.Target).Dispose();
    }

    static void CallsFromHandler()
    {
        CameraCapture camera = null;
        var errors = new List<string>();
        camera = new CameraCapture(1, frame => {
            foreach (Action call in new Action[] { () => camera.Stop(), () => CameraCapture.List(),
                                                   () => camera.Dispose() }) {
                try {
                    call();
                    lock (errors) errors.Add("none");
                } catch (InvalidOperationException) {
                    lock (errors) errors.Add("refused");
                }
            }
        });
        using (camera) {
            camera.Start();
            Check(WaitFor(() => camera.Frames >= 2), "a handler that calls back keeps its capture running");
            lock (errors) Check(errors.Count >= 3 && errors.TrueForAll(e => e == "refused"),
                                "Stop, List and Dispose from the handler are refused");
        }
    }

    // Virtual cameras are named by their monikers; each is found again by
    // its own identity, and an unknown one nowhere.
    static void Identities()
    {
        string first = CameraCapture.GetDevicePath(1);
        string second = CameraCapture.GetDevicePath(2);
        Check(first != null && first.StartsWith("@device:"), "a virtual camera's identity is its moniker's: " + first);
        Check(second != null && second != first, "two cameras, two identities");
        Check(CameraCapture.FindDevice(second) == 2, "a camera is found by its identity");
        Check(CameraCapture.FindDevice("@device:none") == -1, "an unknown identity is nowhere");
        int index;
        Check(CameraCapture.TryFindDevice(null, out index) == CaptureResult.BadArgument && index == -1,
              "a null identity is a bad argument");
        string path;
        Check(CameraCapture.TryGetDevicePath(3, out path) == CaptureResult.NoDevice && path == null,
              "no identity without a device");
        Check(CameraCapture.TryGetDevicePath(-1, out path) == CaptureResult.BadIndex, "no identity outside the table");
        using (var camera = new CameraCapture(2, frame => { }))
            Check(camera.GetDevicePath() == second, "a capture's device has its identity");
        Check(SimulatedPlatform.SimLiveBstrs() == 0, "every identity was freed");
    }

    // The default camera's three types, as an array of structs, with or
    // without a capture open, and refused inside a handler.
    static void Modes()
    {
        CameraMode[] modes = CameraCapture.GetModes(1);
        Check(modes.Length == 3, "three modes: " + modes.Length);
        if (modes.Length == 3) {
            Check(modes[0].Width == 320 && modes[0].Height == 240 && modes[0].Subtype == CameraMode.Rgb24 &&
                  modes[0].BitCount == 24 && modes[0].SubtypeName == "RGB24", "first RGB24 320x240: " + modes[0]);
            Check(modes[1].Width == 640 && modes[1].Subtype == CameraMode.Rgb24, "then RGB24 640x480: " + modes[1]);
            Check(modes[2].Subtype == CameraMode.Yuy2 && modes[2].SubtypeName == "YUY2", "then YUY2: " + modes[2]);
            Check(modes[0].MinFps > 0 && modes[0].MinFps <= modes[0].MaxFps, "rates from the capabilities");
        }
        CameraMode[] none;
        Check(CameraCapture.TryGetModes(5, out none) == CaptureResult.NoDevice && none.Length == 0,
              "no modes without a device");
        Check(CameraCapture.TryGetModes(-1, out none) == CaptureResult.BadIndex, "no modes outside the table");
        CaptureResult inHandler = CaptureResult.Ok;
        using (var camera = new CameraCapture(1, frame => {
                   CameraMode[] ignored;
                   inHandler = CameraCapture.TryGetModes(1, out ignored);
               })) {
            Check(camera.GetModes().Length == 3, "a capture's device lists the same modes");
            camera.Start();
            Check(WaitFor(() => camera.Frames >= 2), "frames while modes are listed");
        }
        Check(inHandler == CaptureResult.InCallback, "modes are refused inside a handler: " + inHandler);
    }

    // Any size the camera lists, at a rate, as RGB24 frames of the size;
    // the mode in use; what the camera lacks is NotSupported.
    static void CaptureModes()
    {
        using (var camera = new CameraCapture(1, frame => { })) {
            Check(camera.TrySetMode(640, 480, 15) == CaptureResult.Ok, "640x480 at 15 is taken");
            CaptureMode mode;
            Check(camera.TryGetMode(out mode) == CaptureResult.Ok && mode.Width == 640 &&
                  mode.Height == 480 && mode.Subtype == CameraMode.Rgb24 && mode.Fps == 15,
                  "the mode in use: " + mode);
            Check(SimulatedPlatform.Stats(1).currentAvgTimePerFrame == 666666, "the camera runs at 15");
            Check(camera.TrySetMode(800, 600, 30) == CaptureResult.NotSupported, "800x600 is not listed");
            Check(camera.TrySetMode(640, 480, 30, CameraMode.Mjpg) == CaptureResult.NotSupported,
                  "nor MJPG");
            Check(camera.TrySetMode(640, 480, -1) == CaptureResult.BadArgument, "no negative rate");
            camera.Start();
            Check(WaitFor(() => camera.Frames >= 2), "frames in the mode");
        }
    }

    static void BadArguments()
    {
        Throws<ArgumentOutOfRangeException>(() => new CameraCapture(-1, frame => { }), "index -1");
        Throws<ArgumentOutOfRangeException>(() => new CameraCapture(CameraCapture.Slots, frame => { }), "index 1024");
        Throws<ArgumentNullException>(() => new CameraCapture(1, null), "a null handler");
        using (var camera = new CameraCapture(1, frame => { })) {
            Throws<InvalidOperationException>(() => new CameraCapture(1, frame => { }), "opening a position twice");
            camera.Dispose();
            camera.Dispose();
            Check(true, "a second Dispose does nothing");
            Throws<ObjectDisposedException>(() => camera.Start(), "Start after Dispose");
        }
        using (var camera = new CameraCapture(1, frame => { })) {
            Check(true, "a position opens again after Dispose");
        }
        Throws<InvalidOperationException>(() => new CameraCapture(5, frame => { }),
                                          "a position without a device");
        using (var camera = new CameraCapture(1, frame => { })) {
            camera.SetResolution(800, 600, 15);
            int width, height;
            camera.GetRequestedResolution(out width, out height);
            Check(width == 800 && height == 600, "a size the library does not offer is recorded as asked");
        }
    }

    static void ExitWithCaptureOpen()
    {
        string self = System.Reflection.Assembly.GetExecutingAssembly().Location;
        var start = new ProcessStartInfo("mono", "\"" + self + "\" exit-open") {
            UseShellExecute = false, RedirectStandardOutput = true,
        };
        using (Process child = Process.Start(start)) {
            var output = child.StandardOutput.ReadToEndAsync();
            bool ended = child.WaitForExit(Timeout);
            if (!ended)
                child.Kill();
            Check(ended && child.ExitCode == 7 && output.Wait(Timeout) && output.Result.Contains("streaming"),
                  "returning from Main with a capture running exits with its own code");
        }
    }

    static int ExitOpen()
    {
        var camera = new CameraCapture(1, frame => Thread.Sleep(20));
        camera.Start();
        if (!WaitFor(() => camera.Frames > 0))
            return 1;
        Console.WriteLine("streaming");
        return 7;
    }

    static int Main(string[] args)
    {
        // The library reads the device list when it is loaded, by the first
        // call into it: the devices are in place before.
        SimulatedPlatform.SimResetPlatform(0);
        SimulatedPlatform.AddDevice(null);
        SimulatedPlatform.AddDevice(NamedA);
        SimulatedPlatform.AddDevice(NamedB);
        if (args.Length == 1 && args[0] == "exit-open")
            return ExitOpen();

        Listing();
        Frames();
        HandlerThrows();
        DroppedCamera();
        CallsFromHandler();
        Identities();
        Modes();
        CaptureModes();
        BadArguments();
        StaticCallbackTest.Run();
        LatestFrameTest.Run();
        DomainUnloadTest.Run();
        ControlsTest.Run();
        StateTest.Run();
        ExitWithCaptureOpen();

        foreach (string kind in new[] { "FilterGraph", "CaptureGraphBuilder", "CaptureFilter", "MediaSample",
                                        "SmartTee" })
            Check(SimulatedPlatform.SimLiveObjects(kind) == 0, "no " + kind + " left");
        Check(SimulatedPlatform.SimLiveBstrs() == 0, "no name left");
        Console.WriteLine(s_failures == 0 ? "all passed" : s_failures + " failed");
        return s_failures == 0 ? 0 : 1;
    }
}
