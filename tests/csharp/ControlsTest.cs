// The camera controls of the binding: ranges, values and modes through the
// Try calls and the throwing ones, each control as a property, a device
// without controls, values beyond the range, and a handler that asks.
using System;
using System.Threading;
using DsCapture;

static class ControlsTest
{
    // Positions 1 and 2 of the test's devices (CameraTest.Main): the first
    // gets both interfaces in the platform's units, the second none.
    const int WithControls = 1;
    const int WithoutControls = 2;

    static void Check(bool ok, string what) { CameraTest.Check(ok, what); }

    public static void Run()
    {
        SimulatedPlatform.SimDeviceSetControls(WithControls, 1);
        SimulatedPlatform.SimDeviceSetControls(WithoutControls, 0);
        RangesValuesAndModes();
        NoControls();
        FromAHandler();
    }

    static void RangesValuesAndModes()
    {
        using (var camera = new CameraCapture(WithControls)) {
            ControlRange range;
            Check(camera.TryGetControlRange(CameraControl.Exposure, out range) == CaptureResult.Ok,
                  "the exposure range is read");
            Check(range.Minimum < range.Default && range.Default < range.Maximum && range.Step > 0,
                  "the exposure range holds its default: " + range);
            Check(range.Modes == (ControlModes.Auto | ControlModes.Manual), "exposure is auto or manual");
            Check(camera.GetControlMode(CameraControl.Exposure) == ControlModes.Auto,
                  "exposure starts in auto");

            camera.Exposure = range.Minimum;
            Check(camera.Exposure == range.Minimum, "the Exposure property sets and reads a value");
            Check(camera.GetControlMode(CameraControl.Exposure) == ControlModes.Manual,
                  "a set value is manual");
            CameraTest.Throws<ArgumentOutOfRangeException>(() => camera.Exposure = range.Maximum + 1,
                                                           "a value beyond the range");
            Check(camera.TrySetControl(CameraControl.Exposure, range.Minimum - 1) ==
                      CaptureResult.BadArgument, "TrySetControl refuses below the range");
            Check(camera.Exposure == range.Minimum, "a refused value leaves the control as it was");

            camera.SetControlAuto(CameraControl.Exposure);
            Check(camera.GetControlMode(CameraControl.Exposure) == ControlModes.Auto, "back to auto");
            camera.SetControlDefault(CameraControl.Exposure);
            Check(camera.Exposure == range.Default &&
                      camera.GetControlMode(CameraControl.Exposure) == ControlModes.Manual,
                  "the default value, in manual mode");

            ControlRange brightness = camera.GetControlRange(CameraControl.Brightness);
            camera.Brightness = brightness.Maximum;
            Check(camera.GetControl(CameraControl.Brightness) == brightness.Maximum,
                  "the Brightness property reaches the same control");
            CameraTest.Throws<NotSupportedException>(() => camera.SetControlAuto(CameraControl.Brightness),
                                                     "auto on a manual-only control");
            Check(!camera.HasControl(CameraControl.Gain), "the camera has no gain");
            CameraTest.Throws<NotSupportedException>(() => camera.Gain.ToString(),
                                                     "reading a control the camera lacks");
        }
    }

    static void NoControls()
    {
        using (var camera = new CameraCapture(WithoutControls)) {
            foreach (CameraControl control in Enum.GetValues(typeof(CameraControl))) {
                ControlRange range;
                if (camera.TryGetControlRange(control, out range) != CaptureResult.NotSupported) {
                    Check(false, control + " is not supported without controls");
                    return;
                }
            }
            Check(true, "a camera without controls supports none of them");
        }
        var closed = new CameraCapture(WithoutControls);
        closed.Dispose();
        CameraTest.Throws<ObjectDisposedException>(() => closed.TrySetControl(CameraControl.Zoom, 1),
                                                   "a control call on a disposed capture");
    }

    // A handler cannot wait for the gate a stop may hold while it waits for
    // the handler: the control calls answer InCallback there.
    static void FromAHandler()
    {
        CaptureResult answer = CaptureResult.Ok;
        int calls = 0;
        var target = new CameraCapture(WithControls);
        try {
            using (var asking = new CameraCapture(WithoutControls, frame => {
                       if (Interlocked.Increment(ref calls) == 1)
                           answer = target.TrySetControl(CameraControl.Zoom, 20);
                   })) {
                asking.Start();
                Check(CameraTest.WaitFor(() => Volatile.Read(ref calls) > 0), "the handler ran");
                asking.Stop();
            }
        } finally {
            target.Dispose();
        }
        Check(answer == CaptureResult.InCallback, "a control call from a handler answers InCallback");
    }
}
