// Runs the Unity package's sample script against the engine stand-in
// (UnityStandIn.cs) and the library on the simulated platform, calling its
// messages as the editor does: OnEnable, Update once a frame until the
// texture shows the camera's picture, a size change, OnDisable and
// OnDestroy. The capture must be gone after OnDisable. A camera that does
// not open costs one warning and no exception, in any message.
//
//   mono UnityScriptTest.exe [no-camera]    exit code 0 when every check passed
using System;
using System.Diagnostics;
using System.Reflection;
using System.Threading;
using DsCapture;
using UnityEngine;

static class UnityScriptTest
{
    static int s_failures;

    static void Check(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok)
            s_failures++;
    }

    // A message of the script, private as scripts declare them.
    static void Send(MonoBehaviour script, string message)
    {
        MethodInfo method = script.GetType().GetMethod(message, BindingFlags.Instance | BindingFlags.NonPublic |
                                                                BindingFlags.Public);
        method.Invoke(script, null);
    }

    // Update once a frame (60 a second) until the renderer's texture of
    // that size was applied more than `applied` times, for ten seconds at
    // most.
    static Texture2D UpdateUntilShown(DsCaptureTexture script, Renderer renderer, int width, int height,
                                      int applied = 0)
    {
        var clock = Stopwatch.StartNew();
        while (clock.ElapsedMilliseconds < 10000) {
            Send(script, "Update");
            var texture = renderer.material.mainTexture as Texture2D;
            if (texture != null && texture.width == width && texture.height == height && texture.Applied > applied)
                return texture;
            Thread.Sleep(16);
        }
        return null;
    }

    // The colour bars along the picture's top line: the last row of data.
    static bool ShowsBarsOnTop(Texture2D texture)
    {
        int[][] bars = {
            new[] {191, 191, 191}, new[] {191, 191, 0}, new[] {0, 191, 191}, new[] {0, 191, 0},
            new[] {191, 0, 191}, new[] {191, 0, 0}, new[] {0, 0, 191},
        };
        int topRow = (texture.height - 1) * texture.width * 4;
        int matching = 0;
        for (int bar = 0; bar < 7; bar++) {
            int at = topRow + 4 * (texture.width * (2 * bar + 1) / 14);
            if (texture.Shown[at] == bars[bar][0] && texture.Shown[at + 1] == bars[bar][1] &&
                texture.Shown[at + 2] == bars[bar][2] && texture.Shown[at + 3] == 255)
                matching++;
        }
        return matching >= 6;
    }

    // Enables the script where its camera cannot open, updates it for a
    // while and disables it: nothing may throw, and one warning tells why.
    static void RefusedOpen(int cameraIndex, string why)
    {
        var quad = new GameObject();
        Renderer renderer = quad.AddComponent<Renderer>();
        renderer.material = new Material();
        DsCaptureTexture script = quad.AddComponent<DsCaptureTexture>();
        script.cameraIndex = cameraIndex;
        int warnings = UnityEngine.Debug.Warnings.Count;
        Exception thrown = null;
        try {
            Send(script, "OnEnable");
            for (int frame = 0; frame < 10; frame++)
                Send(script, "Update");
            Send(script, "OnDisable");
            Send(script, "OnDestroy");
        } catch (TargetInvocationException error) {
            thrown = error.InnerException;
        }
        Check(thrown == null, why + ": no message throws" + (thrown == null ? "" : " (" + thrown.Message + ")"));
        Check(UnityEngine.Debug.Warnings.Count == warnings + 1 &&
              UnityEngine.Debug.Warnings[warnings].Contains("camera " + cameraIndex + " did not open"),
              why + ": one warning names the camera");
        Check(renderer.material.mainTexture == null, why + ": the renderer keeps its texture");
    }

    static int Main(string[] args)
    {
        // The library lists the devices there were when it loaded, so a
        // machine without a camera is a run of its own.
        bool noCamera = args.Length == 1 && args[0] == "no-camera";
        SimulatedPlatform.SimResetPlatform(noCamera ? 0 : 1);
        if (noCamera)
            RefusedOpen(0, "no camera on the machine");
        else
            Scenarios();
        foreach (string kind in new[] { "FilterGraph", "CaptureFilter", "MediaSample" })
            Check(SimulatedPlatform.SimLiveObjects(kind) == 0, "no " + kind + " left");
        Console.WriteLine(s_failures == 0 ? "all passed" : s_failures + " failed");
        return s_failures == 0 ? 0 : 1;
    }

    static void Scenarios()
    {
        RefusedOpen(-1, "a position outside the table");
        using (new CameraCapture(1))
            RefusedOpen(1, "a position open in another script");

        var quad = new GameObject();
        Renderer renderer = quad.AddComponent<Renderer>();
        renderer.material = new Material();
        DsCaptureTexture script = quad.AddComponent<DsCaptureTexture>();
        script.width = 320;
        script.height = 240;

        Send(script, "OnEnable");
        Texture2D small = UpdateUntilShown(script, renderer, 320, 240);
        Check(small != null && small.format == TextureFormat.RGBA32, "the texture shows 320x240 RGBA frames");
        Check(small != null && ShowsBarsOnTop(small), "the camera's colour bars along the texture's top");
        int applied = small == null ? 0 : small.Applied;
        Check(UpdateUntilShown(script, renderer, 320, 240, applied + 2) == small,
              "later frames reach the same texture");

        // A new size, as the inspector's fields and a fresh enable give it.
        Send(script, "OnDisable");
        Check(SimulatedPlatform.SimLiveObjects("FilterGraph") == 0, "OnDisable closes the capture");
        script.width = 640;
        script.height = 480;
        Send(script, "OnEnable");
        Texture2D large = UpdateUntilShown(script, renderer, 640, 480);
        Check(large != null && ShowsBarsOnTop(large), "a 640x480 texture replaces the small one");
        Check(UnityEngine.Object.Destroyed.Contains(small), "the small texture is destroyed");

        Send(script, "OnDisable");
        Send(script, "OnDestroy");
        Check(UnityEngine.Object.Destroyed.Contains(large), "OnDestroy destroys the texture");
    }
}
