// What an engine's domain reload does to a running camera (Unity reloads
// the scripts' domain on leaving play mode and after a script changes):
// the binding, loaded again in a domain of its own, opens and starts a
// camera there; unloading that domain must leave no capture in the
// library, whose streaming thread would otherwise call into a domain that
// is gone.
using System;
using DsCapture;

static class DomainUnloadTest
{
    const int Position = 1;

    static bool Copied(CameraCapture camera)
    {
        FrameInfo info;
        return camera.TryCopyLatest(new byte[320 * 240 * 3], PixelLayout.Bgr24, out info);
    }

    // In the second domain, which has statics of its own.
    static void OpenAndStart()
    {
        var camera = new CameraCapture(Position);
        camera.Start();
        AppDomain.CurrentDomain.SetData("frames", CameraTest.WaitFor(() => Copied(camera)) ? camera.Frames : 0L);
    }

    public static void Run()
    {
        AppDomain domain = AppDomain.CreateDomain("reloaded scripts");
        domain.DoCallBack(OpenAndStart);
        CameraTest.Check((long)domain.GetData("frames") > 0 && SimulatedPlatform.Stats(Position).running == 1,
                         "a camera streams in a second domain");
        AppDomain.Unload(domain);
        SimulatedPlatform.DeviceStats stats = SimulatedPlatform.Stats(Position);
        CameraTest.Check(stats.running == 0 && stats.filtersAlive == 0 &&
                         SimulatedPlatform.SimLiveObjects("FilterGraph") == 0,
                         "unloading the domain clears its capture");
        using (var camera = new CameraCapture(Position)) {
            camera.Start();
            CameraTest.Check(CameraTest.WaitFor(() => Copied(camera)),
                             "the position opens and streams again in this domain");
        }
    }
}
