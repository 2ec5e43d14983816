// A camera's state through the binding: stopped and running, a start the
// camera refuses with the privacy setting's code, a stream that cannot be
// connected, the answer inside a frame handler and on a closed camera.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using DsCapture;

static class StateTest
{
    // Position 2 of the test's devices (CameraTest.Main).
    const int Camera = 2;
    const int AccessDenied = unchecked((int)0x80070005);

    [DllImport("simplatform")] static extern void SimDeviceFail(int device, string operation, int hr);

    static void Check(bool ok, string what) { CameraTest.Check(ok, what); }

    static CaptureState StateOf(CameraCapture camera, out int lastFailure)
    {
        CaptureState state;
        var result = camera.TryGetState(out state, out lastFailure);
        Check(result == CaptureResult.Ok, "the state is read: " + result);
        return state;
    }

    public static void Run()
    {
        StoppedRunningAndRefused();
        Unconnected();
        FromAHandler();
    }

    static void StoppedRunningAndRefused()
    {
        int lastFailure;
        using (var camera = new CameraCapture(Camera)) {
            Check(StateOf(camera, out lastFailure) == CaptureState.Stopped && lastFailure == 0,
                  "a new camera is stopped, with no failure");
            camera.Start();
            Check(StateOf(camera, out lastFailure) == CaptureState.Running, "started, it runs");
            camera.Stop();
            SimDeviceFail(Camera, "Start", AccessDenied);
            camera.Start();
            Check(StateOf(camera, out lastFailure) == CaptureState.RunFailed,
                  "a start the privacy setting refuses failed");
            Check(lastFailure == AccessDenied, "with 0x80070005: 0x" + lastFailure.ToString("X8"));
            SimDeviceFail(Camera, "Start", 0);
            camera.Stop();
            Check(StateOf(camera, out lastFailure) == CaptureState.Stopped && lastFailure == AccessDenied,
                  "stopped again, the failure kept");
        }
        var closed = new CameraCapture(Camera);
        closed.Dispose();
        CaptureState ignored;
        CameraTest.Throws<ObjectDisposedException>(() => closed.TryGetState(out ignored, out lastFailure),
                                                   "the state of a closed camera");
    }

    static void Unconnected()
    {
        SimDeviceFail(Camera, "Connect", AccessDenied);
        using (var camera = new CameraCapture(Camera)) {
            SimDeviceFail(Camera, "Connect", 0);
            int lastFailure;
            Check(StateOf(camera, out lastFailure) == CaptureState.Unconnected && lastFailure < 0,
                  "a camera that refused its connection is unconnected: 0x" + lastFailure.ToString("X8"));
        }
    }

    // Reading the state asks the capture's graph, which a handler's own
    // capture may be stopping: refused there.
    static void FromAHandler()
    {
        CameraCapture camera = null;
        int answered = 0;
        var answer = CaptureResult.Ok;
        camera = new CameraCapture(Camera, frame => {
            CaptureState state;
            int lastFailure;
            var result = camera.TryGetState(out state, out lastFailure);
            if (Interlocked.Increment(ref answered) == 1)
                answer = result;
        });
        using (camera) {
            camera.Start();
            CameraTest.WaitFor(() => Volatile.Read(ref answered) > 0);
        }
        Check(answered > 0 && answer == CaptureResult.InCallback,
              "a frame handler's read answers InCallback: " + answer);
    }
}
