// A .NET program as a user of the NuGet package writes it, built against
// the package's DsCapture.dll: lists the cameras, captures from the first
// one until a few frames arrived, through a handler and as the newest
// frame, and closes it.
//
//   mono NuGetClient.exe     exit code 0 when the frames came
using System;
using System.Diagnostics;
using System.Threading;
using DsCapture;

static class NuGetClient
{
    // Polls `done` for a minute at most: long enough for a busy machine.
    static bool WaitFor(Func<bool> done)
    {
        var clock = Stopwatch.StartNew();
        while (!done()) {
            if (clock.ElapsedMilliseconds > 60000)
                return false;
            Thread.Sleep(10);
        }
        return true;
    }

    static int Main()
    {
        var cameras = CameraCapture.List();
        foreach (CameraInfo camera in cameras)
            Console.WriteLine("camera " + camera);
        if (cameras.Count == 0) {
            Console.WriteLine("FAIL no camera listed");
            return 1;
        }

        int width = 0;
        using (var capture = new CameraCapture(cameras[0].Index, frame => Volatile.Write(ref width, frame.Width))) {
            capture.SetResolution(320, 240, 30);
            capture.Start();
            if (!WaitFor(() => capture.Frames >= 3) || Volatile.Read(ref width) != 320) {
                Console.WriteLine("FAIL no 320x240 frames through the handler");
                return 1;
            }
        }

        using (var capture = new CameraCapture(cameras[0].Index)) {
            capture.Start();
            var pixels = new byte[640 * 480 * 4];
            FrameInfo info = new FrameInfo();
            if (!WaitFor(() => capture.TryCopyLatest(pixels, PixelLayout.Rgba32, out info)) || info.Width <= 0) {
                Console.WriteLine("FAIL no newest frame");
                return 1;
            }
            Console.WriteLine("newest frame " + info.Width + "x" + info.Height);
        }
        Console.WriteLine("frames through the package");
        return 0;
    }
}
