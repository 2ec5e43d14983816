// dscapture for C#: the library's functions as P/Invoke declarations
// (DsCapture.Native) and a small wrapper (DsCapture.CameraCapture) that
// takes care of what a managed client easily gets wrong:
//
// - the library calls one static method, marked for ahead-of-time
//   compilers (IL2CPP in Unity players), which finds the CameraCapture by
//   the device number that comes with every frame: no delegate bound to an
//   object ever reaches native code, and the one delegate that does stays
//   reachable for the life of the program;
// - no exception thrown by the client's frame handler ever unwinds into the
//   library's streaming thread (that would end the process or hang the
//   capture): it is caught and kept in CameraCapture.LastHandlerError;
// - Dispose stops and closes the capture; once it returns no frame handler
//   runs any more. Captures still open when the process exits or the
//   application domain unloads are closed on the way out, so returning
//   from Main, or a domain reload, with a camera running does not hang;
// - frames reach the client in one of two ways: a handler, on the capture's
//   thread, given a Frame that owns a copy of the pixels (it may be kept,
//   queued or handed to another thread), or, with no handler and no
//   callback at all, the newest frame, which the library keeps, copied
//   into the client's own array in the layout it asks for by TryCopyLatest
//   on any thread, with no garbage per frame.
//
// Drop this file into a project. On Windows the process must match the
// DLL's architecture (x86 for the 32-bit dscapture.dll); the DLL sits
// beside the program. On Linux (Mono with the library built for the
// simulated platform) the same code loads libdscapture.so; the differences
// are noted where they matter (names, calling convention).
//
// In Unity the DLL loads in the Windows editor and in Windows players
// alone. Every other build (a player for another platform, the editor on
// another system) gets stand-ins of the functions instead, which answer as
// the library does when it has no state (no camera, nothing opens), so
// that a project using this file builds and runs for every platform.
#if UNITY_5_3_OR_NEWER && !(UNITY_EDITOR_WIN || (UNITY_STANDALONE_WIN && !UNITY_EDITOR))
#define DSCAPTURE_STUB
#endif
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

#if !UNITY_5_3_OR_NEWER
namespace AOT
{
    /// <summary>
    /// Marks a static method that native code calls through a delegate, for
    /// ahead-of-time compilers that must make it callable from there (IL2CPP
    /// finds it by this name). Unity declares it itself; elsewhere it is
    /// this one and changes nothing.
    /// </summary>
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type delegateType)
        {
            DelegateType = delegateType;
        }

        public Type DelegateType { get; private set; }
    }
}
#endif

namespace DsCapture
{
    /// <summary>The library's functions, as they are exported.</summary>
    /// <remarks>
    /// "dscapture" resolves to dscapture.dll on Windows and to
    /// libdscapture.so on Linux. The convention is stdcall on Windows; on
    /// Linux there is only the platform's C convention, and the runtime
    /// ignores the StdCall given here.
    /// </remarks>
    public static class Native
    {
        public const string Library = "dscapture";

        /// <summary>The frame callback: pixels is valid only during the call.</summary>
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        public delegate void FrameCallback(IntPtr pixels, int size, int width, int height,
                                           int deviceNumber, int tag, int context);

        /// <summary>
        /// The extended frame callback: `frame` points to a FrameDescription,
        /// valid, with its pixels, only during the call.
        /// </summary>
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        public delegate void FrameCallbackEx(IntPtr frame, IntPtr user);

        // FrameDescription.Flags (DSCAPTURE_FRAME_...).
        public const int FrameSampleTime = 0x1;
        public const int FrameCountsLost = 0x2;
        public const int FrameTopDown = 0x4;
        public const int FrameNew = 0x8;
        // CreateCaptureEx's flags.
        public const int KeepLatest = 0x1;
        // Added to a PixelLayout for CopyLatestFrame: rows top-down.
        public const int LayoutTopDown = 0x100;

#if DSCAPTURE_STUB
        // Each function that the DLL exports has its stand-in here, with the
        // same signature; the calls beyond the nine answer
        // DSCAPTURE_NO_LIBRARY (1).
        public static int GetCaptureCount() { return 0; }
        public static IntPtr GetCaptureName(int index) { return IntPtr.Zero; }
        public static bool CreateCapture(FrameCallback callback, int context, int index, int tag)
        {
            return false;
        }
        public static void StartCapture(int index) { }
        public static void StopCapture(int index) { }
        public static void ClearCapture(int index) { }
        public static void SetVideoResolution(int index, int bits, int width, int height, int fps) { }
        public static void SetFrameRate(int index, double fps) { }
        public static long GetResolution(int index) { return 0; }
        public static int GetDevicePath(int index, out IntPtr path)
        {
            path = IntPtr.Zero;
            return 1;
        }
        public static int FindDevice(IntPtr path, out int index)
        {
            index = -1;
            return 1;
        }
        public static int GetModeCount(int index, out int count)
        {
            count = 0;
            return 1;
        }
        public static int GetModes(int index, CameraMode[] modes, int capacity, out int count)
        {
            count = 0;
            return 1;
        }
        public static int GetControlRange(int index, int control, out ControlRange range)
        {
            range = new ControlRange();
            return 1;
        }
        public static int GetControl(int index, int control, out int value, out int mode)
        {
            value = 0;
            mode = 0;
            return 1;
        }
        public static int SetControl(int index, int control, int value) { return 1; }
        public static int SetControlAuto(int index, int control) { return 1; }
        public static int SetControlDefault(int index, int control) { return 1; }
        public static int CreateCaptureEx(int index, FrameCallbackEx callback, IntPtr user, int flags)
        {
            return 1;
        }
        public static int CopyLatestFrame(int index, int layout, byte[] buffer, int stride,
                                          int bufferSize, out FrameDescription frame)
        {
            frame = new FrameDescription();
            return 1;
        }
        public static int SetCaptureMode(int index, int width, int height, double fps, uint subtype)
        {
            return 1;
        }
        public static int GetCaptureMode(int index, out CaptureMode mode)
        {
            mode = new CaptureMode();
            return 1;
        }
        public static int GetCaptureState(int index, out int state, out int lastFailure)
        {
            state = 0;
            lastFailure = 0;
            return 1;
        }
#else
        [DllImport(Library, EntryPoint = "_GetCaptureCount", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetCaptureCount();

        /// <summary>A BSTR the caller frees; see CameraCapture.GetName.</summary>
        [DllImport(Library, EntryPoint = "_GetCaptureName", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern IntPtr GetCaptureName(int index);

        /// <summary>The result is a one-byte boolean, not a 32-bit BOOL.</summary>
        [DllImport(Library, EntryPoint = "_CreateCapture", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool CreateCapture(FrameCallback callback, int context, int index,
                                                int tag);

        [DllImport(Library, EntryPoint = "_StartCapture", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern void StartCapture(int index);

        [DllImport(Library, EntryPoint = "_StopCapture", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern void StopCapture(int index);

        [DllImport(Library, EntryPoint = "_ClearCapture", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern void ClearCapture(int index);

        [DllImport(Library, EntryPoint = "_SetVideoResolution", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern void SetVideoResolution(int index, int bits, int width, int height,
                                                     int fps);

        [DllImport(Library, EntryPoint = "_SetFrameRate", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern void SetFrameRate(int index, double fps);

        /// <summary>Width in the low 32 bits, height in the high 32 bits.</summary>
        [DllImport(Library, EntryPoint = "_GetResolution", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern long GetResolution(int index);

        // The calls beyond the nine answer a CaptureResult as an int.

        /// <summary>A BSTR the caller frees, as GetCaptureName's.</summary>
        [DllImport(Library, EntryPoint = "_GetDevicePath", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetDevicePath(int index, out IntPtr path);

        /// <summary>`path` is a wchar_t string: 16-bit on Windows, 32-bit on Linux.</summary>
        [DllImport(Library, EntryPoint = "_FindDevice", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int FindDevice(IntPtr path, out int index);

        [DllImport(Library, EntryPoint = "_GetModeCount", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetModeCount(int index, out int count);

        [DllImport(Library, EntryPoint = "_GetModes", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetModes(int index, [Out] CameraMode[] modes, int capacity,
                                          out int count);

        [DllImport(Library, EntryPoint = "_GetControlRange", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetControlRange(int index, int control, out ControlRange range);

        [DllImport(Library, EntryPoint = "_GetControl", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetControl(int index, int control, out int value, out int mode);

        [DllImport(Library, EntryPoint = "_SetControl", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int SetControl(int index, int control, int value);

        [DllImport(Library, EntryPoint = "_SetControlAuto", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int SetControlAuto(int index, int control);

        [DllImport(Library, EntryPoint = "_SetControlDefault", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int SetControlDefault(int index, int control);

        [DllImport(Library, EntryPoint = "_CreateCaptureEx", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int CreateCaptureEx(int index, FrameCallbackEx callback, IntPtr user,
                                                 int flags);

        /// <summary>The array is pinned for the call, not copied.</summary>
        [DllImport(Library, EntryPoint = "_CopyLatestFrame", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int CopyLatestFrame(int index, int layout, [Out] byte[] buffer,
                                                 int stride, int bufferSize,
                                                 out FrameDescription frame);

        [DllImport(Library, EntryPoint = "_SetCaptureMode", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int SetCaptureMode(int index, int width, int height, double fps,
                                                uint subtype);

        [DllImport(Library, EntryPoint = "_GetCaptureMode", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetCaptureMode(int index, out CaptureMode mode);

        /// <summary>`state` a CaptureState; `lastFailure` an HRESULT, 0 for none.</summary>
        [DllImport(Library, EntryPoint = "_GetCaptureState", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall)]
        public static extern int GetCaptureState(int index, out int state, out int lastFailure);
#endif
    }

    /// <summary>What the calls beyond the nine answer (DSCAPTURE_RESULT).</summary>
    public enum CaptureResult
    {
        Ok = 0,
        /// <summary>The library loaded without memory for its state, or is not there.</summary>
        NoLibrary = 1,
        /// <summary>The index lies outside 0 to 1023.</summary>
        BadIndex = 2,
        EmptySlot = 3,
        NoDevice = 4,
        NotSupported = 5,
        Refused = 6,
        /// <summary>Called from inside a frame handler, where the call would wait.</summary>
        InCallback = 7,
        BufferTooSmall = 8,
        BadArgument = 9,
    }

    /// <summary>
    /// One mode of a device (DSCAPTURE_MODE): a size in one subtype and the
    /// rates the device allows for it, 0 where it gives none.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct CameraMode
    {
        public const uint Yuy2 = 0x32595559; // "YUY2"
        public const uint Nv12 = 0x3231564E; // "NV12"
        public const uint Mjpg = 0x47504A4D; // "MJPG"
        public const uint Rgb24 = 0x33524742; // "BGR3": 24-bit RGB, bytes blue, green, red
        public const uint Rgb32 = 0x34524742; // "BGR4"
        public const uint Other = 0;          // a subtype without a FOURCC

        public int Width;
        public int Height;
        /// <summary>One of the constants above, or the subtype's FOURCC.</summary>
        public uint Subtype;
        public int BitCount;
        public double MinFps;
        public double MaxFps;

        /// <summary>"YUY2", "MJPG", "RGB24"...</summary>
        public string SubtypeName
        {
            get {
                if (Subtype == Rgb24)
                    return "RGB24";
                if (Subtype == Rgb32)
                    return "RGB32";
                var name = new StringBuilder();
                for (int shift = 0; shift < 32; shift += 8) {
                    char c = (char)((Subtype >> shift) & 0xFF);
                    if (c < ' ' || c > '~')
                        return "other";
                    name.Append(c);
                }
                return name.ToString();
            }
        }

        public override string ToString()
        {
            return Width + "x" + Height + " " + SubtypeName + " " + MinFps + "-" + MaxFps + " fps";
        }
    }

    /// <summary>
    /// The mode a capture is in (DSCAPTURE_CAPTURE_MODE): the size of the
    /// frames it delivers, and the subtype (CameraMode's constants) and rate
    /// of the device's stream.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct CaptureMode
    {
        public int Width;
        public int Height;
        public uint Subtype;
        public int BitCount;
        public double Fps;

        public override string ToString()
        {
            var mode = new CameraMode { Subtype = Subtype };
            return Width + "x" + Height + " from " + mode.SubtypeName + " at " + Fps + " fps";
        }
    }

    /// <summary>What a capture is doing, and why no frame comes (DSCAPTURE_STATE).</summary>
    public enum CaptureState
    {
        /// <summary>The slot holds no capture.</summary>
        Empty = 0,
        /// <summary>Opened at a position without a device.</summary>
        NoDevice = 1,
        /// <summary>
        /// The camera is there, but its stream cannot reach the library: no
        /// converter for any of its formats, or the camera refused to be
        /// opened or connected (the last failure says which).
        /// </summary>
        Unconnected = 2,
        Stopped = 3,
        Running = 4,
        /// <summary>Unplugged; stays so until the camera is opened again.</summary>
        DeviceLost = 5,
        /// <summary>
        /// The last Start failed: the camera is in use by another program,
        /// or refused by the system's camera privacy setting (0x80070005).
        /// </summary>
        RunFailed = 6,
    }

    /// <summary>
    /// A camera's controls (DSCAPTURE_CONTROL): picture settings, then
    /// camera settings. Values are in the device's own units; read the
    /// range first.
    /// </summary>
    public enum CameraControl
    {
        Brightness = 0,
        Contrast = 1,
        Hue = 2,
        Saturation = 3,
        Sharpness = 4,
        Gamma = 5,
        ColorEnable = 6,
        WhiteBalance = 7,
        BacklightCompensation = 8,
        Gain = 9,
        Pan = 10,
        Tilt = 11,
        Roll = 12,
        Zoom = 13,
        /// <summary>In log2 seconds where the device follows the platform: -6 is 1/64 s.</summary>
        Exposure = 14,
        Iris = 15,
        Focus = 16,
    }

    /// <summary>Who sets a control: the device (Auto) or the client (Manual).</summary>
    [Flags]
    public enum ControlModes
    {
        None = 0,
        Auto = 1,
        Manual = 2,
    }

    /// <summary>A control's range as the device gives it (DSCAPTURE_CONTROL_RANGE).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct ControlRange
    {
        public int Minimum;
        public int Maximum;
        /// <summary>The distance between two values the device tells apart.</summary>
        public int Step;
        public int Default;
        /// <summary>Every mode the control can be in.</summary>
        public ControlModes Modes;

        public bool Contains(int value) { return value >= Minimum && value <= Maximum; }

        public override string ToString()
        {
            return Minimum + " to " + Maximum + ", step " + Step + ", default " + Default + " (" +
                   Modes + ")";
        }
    }

    /// <summary>One camera as the library lists it.</summary>
    public sealed class CameraInfo
    {
        public CameraInfo(int index, string name)
        {
            Index = index;
            Name = name;
        }

        /// <summary>The position to open it at (CameraCapture's index).</summary>
        public int Index { get; private set; }
        public string Name { get; private set; }

        public override string ToString()
        {
            return Index + ": " + Name;
        }
    }

    /// <summary>
    /// A frame's description as the library gives it (DSCAPTURE_FRAME):
    /// times in units of 100 ns; see include/dscapture.h.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameDescription
    {
        public long FrameNumber;
        public long SampleTime;
        public long ReceivedTime;
        public IntPtr Pixels;
        public int Size;
        public int Stride;
        public int Width;
        public int Height;
        public int DeviceNumber;
        public int Flags;
    }

    /// <summary>When a frame was taken and its number, in 100 ns units.</summary>
    public struct FrameTimes
    {
        internal FrameTimes(ref FrameDescription frame)
            : this()
        {
            Number = frame.FrameNumber;
            HasSampleTime = (frame.Flags & Native.FrameSampleTime) != 0;
            SampleTime = frame.SampleTime;
            CountsLost = (frame.Flags & Native.FrameCountsLost) != 0;
            ReceivedTime = frame.ReceivedTime;
        }

        /// <summary>
        /// The frame's number since the capture last started, from 1. With
        /// CountsLost, a gap between two frames is the frames the camera
        /// captured that never arrived; without, it counts the frames that
        /// arrived (and, between two copies of the newest frame, a gap is
        /// the frames a newer one replaced).
        /// </summary>
        public long Number { get; private set; }
        /// <summary>Whether the camera stamped the frame with a time (SampleTime).</summary>
        public bool HasSampleTime { get; private set; }
        /// <summary>When the camera took it, on the capture's graph clock; 0 without HasSampleTime.</summary>
        public long SampleTime { get; private set; }
        /// <summary>Whether Number counts the frames lost on the way.</summary>
        public bool CountsLost { get; private set; }
        /// <summary>When the library received it, on the system's monotonic clock.</summary>
        public long ReceivedTime { get; private set; }
    }

    /// <summary>
    /// A frame as the handler receives it: a copy of the capture's buffer
    /// that belongs to the handler and stays valid after it returns.
    /// </summary>
    public sealed class Frame
    {
        internal Frame(byte[] pixels, int width, int height, int stride, int deviceNumber,
                       FrameTimes times)
        {
            Pixels = pixels;
            Width = width;
            Height = height;
            Stride = stride;
            DeviceNumber = deviceNumber;
            Times = times;
        }

        /// <summary>
        /// Stride * Height bytes of BGR pixels, three bytes each. Cameras
        /// deliver rows bottom-up: the first row is the bottom line.
        /// </summary>
        public byte[] Pixels { get; private set; }
        public int Width { get; private set; }
        public int Height { get; private set; }
        /// <summary>Bytes per row: Width * 3 padded to a multiple of 4.</summary>
        public int Stride { get; private set; }
        /// <summary>The capture's index + 1.</summary>
        public int DeviceNumber { get; private set; }
        public FrameTimes Times { get; private set; }
    }

    /// <summary>How TryCopyLatest lays the pixels out in the caller's array.</summary>
    /// <remarks>
    /// Rows run bottom-up (the first row is the picture's bottom line),
    /// the order a texture's data starts with in engines such as Unity
    /// (Texture2D.LoadRawTextureData), unless TryCopyLatest is asked for
    /// top-down rows. The values are the library's own (DSCAPTURE_BGR24...).
    /// </remarks>
    public enum PixelLayout
    {
        /// <summary>As delivered: blue, green, red; rows padded to a multiple of 4 bytes.</summary>
        Bgr24 = 0,
        /// <summary>Red, green, blue; rows of Width * 3 bytes without padding.</summary>
        Rgb24 = 1,
        /// <summary>Blue, green, red, alpha 255; rows of Width * 4 bytes (TextureFormat.BGRA32).</summary>
        Bgra32 = 2,
        /// <summary>Red, green, blue, alpha 255; rows of Width * 4 bytes (TextureFormat.RGBA32).</summary>
        Rgba32 = 3,
    }

    /// <summary>What TryCopyLatest copied, or the frame it could not copy.</summary>
    public struct FrameInfo
    {
        internal FrameInfo(ref FrameDescription frame, PixelLayout layout)
            : this()
        {
            Width = frame.Width;
            Height = frame.Height;
            Layout = layout;
            TopDown = (frame.Flags & Native.FrameTopDown) != 0;
            Stride = frame.Stride;
            DeviceNumber = frame.DeviceNumber;
            Times = new FrameTimes(ref frame);
        }

        public int Width { get; private set; }
        public int Height { get; private set; }
        public PixelLayout Layout { get; private set; }
        /// <summary>Whether the rows run top-down in the caller's array.</summary>
        public bool TopDown { get; private set; }
        /// <summary>Bytes per row in the caller's array.</summary>
        public int Stride { get; private set; }
        /// <summary>Bytes the frame takes in the caller's array: Stride * Height.</summary>
        public int ByteCount { get { return Stride * Height; } }
        /// <summary>The capture's index + 1.</summary>
        public int DeviceNumber { get; private set; }
        /// <summary>The frame's number, Times.Number.</summary>
        public long Sequence { get { return Times.Number; } }
        public FrameTimes Times { get; private set; }
    }

    /// <summary>
    /// One open capture. The constructor opens it stopped; Start and Stop
    /// run it; Dispose closes it. Opened with a frame handler, it hands each
    /// frame to the handler on the capture's own streaming thread, one frame
    /// at a time; opened without, the library keeps its newest frame for
    /// TryCopyLatest, and no callback reaches managed code at all.
    /// </summary>
    /// <remarks>
    /// The library has one slot per device position, so a position can be
    /// open in one CameraCapture at a time. Calls on cameras take turns here,
    /// which keeps the open cameras and the library's slots in step. A frame
    /// handler must not call back into a CameraCapture: such calls throw
    /// InvalidOperationException (and, being an exception of the handler,
    /// end up in LastHandlerError).
    /// </remarks>
    public sealed class CameraCapture : IDisposable
    {
        public const int Slots = 1024;

        // Serializes every call into the library, and guards s_open.
        static readonly object s_gate = new object();
        // Open cameras by index: keeps each camera reachable until Dispose,
        // and lets the exit and unload hooks find the ones still open.
        static readonly Dictionary<int, CameraCapture> s_open =
            new Dictionary<int, CameraCapture>();
        // The same cameras by index, for OnNativeFrame, which must not wait
        // for s_gate: a Stop holds it while it waits for the frame to end.
        // A camera is in place before its capture opens and leaves only
        // once the library has cleared it, so every frame finds its camera.
        static readonly CameraCapture[] s_delivering = new CameraCapture[Slots];
        // The one delegate native code gets, for every capture, bound to no
        // object; kept here for the life of the program.
        static readonly Native.FrameCallbackEx s_callback = OnNativeFrame;
        // The camera whose frame handler runs on this thread, if any.
        [ThreadStatic] static CameraCapture t_delivering;

        readonly int m_index;
        readonly Action<Frame> m_handler;
        Exception m_lastHandlerError;
        long m_handlerErrors;
        // Frames handed to the handler, or the number of the newest frame
        // TryCopyLatest copied.
        long m_frames;
        bool m_disposed;

        static CameraCapture()
        {
            // Exiting with a capture open would leave its streaming thread
            // calling into a runtime that is shutting down.
            AppDomain.CurrentDomain.ProcessExit += (sender, args) => CloseAll();
            AppDomain.CurrentDomain.DomainUnload += (sender, args) => CloseAll();
        }

        /// <summary>
        /// Opens a capture on the device at position `index` (see List),
        /// stopped, in the device's current format, that hands every frame
        /// to `handler` as a Frame of its own.
        /// </summary>
        /// <exception cref="ArgumentOutOfRangeException">index outside 0 to Slots - 1</exception>
        /// <exception cref="InvalidOperationException">the position is open already, or the
        /// library could not open it (no camera at that position)</exception>
        public CameraCapture(int index, Action<Frame> handler)
            : this(index, Required(handler), 0)
        {
        }

        /// <summary>
        /// Opens a capture as the other constructor does, whose newest frame
        /// the library keeps for TryCopyLatest: one copy per frame on the
        /// capture's thread, in native code, and no callback into managed
        /// code.
        /// </summary>
        public CameraCapture(int index)
            : this(index, null, Native.KeepLatest)
        {
        }

        CameraCapture(int index, Action<Frame> handler, int flags)
        {
            if (index < 0 || index >= Slots)
                throw new ArgumentOutOfRangeException("index", index, "a capture slot is 0 to 1023");
            m_index = index;
            m_handler = handler;
            lock (s_gate) {
                RefuseFromHandler();
                if (s_open.ContainsKey(index))
                    throw new InvalidOperationException("position " + index + " is open already");
                Volatile.Write(ref s_delivering[index], this);
                var result = (CaptureResult)Native.CreateCaptureEx(
                    index, handler != null ? s_callback : null, IntPtr.Zero, flags);
                if (result != CaptureResult.Ok) {
                    Volatile.Write(ref s_delivering[index], null);
                    throw new InvalidOperationException("the library could not open position " + index +
                                                        ": " + result);
                }
                s_open.Add(index, this);
            }
        }

        static Action<Frame> Required(Action<Frame> handler)
        {
            if (handler == null)
                throw new ArgumentNullException("handler");
            return handler;
        }

        /// <summary>Every camera with a readable name, with the position to open it at.</summary>
        /// <remarks>
        /// The count skips devices whose name cannot be read but positions
        /// do not, so the walk goes on until as many names were found.
        /// </remarks>
        public static IList<CameraInfo> List()
        {
            var cameras = new List<CameraInfo>();
            lock (s_gate) {
                RefuseFromHandler();
                int count = Native.GetCaptureCount();
                for (int index = 0; cameras.Count < count && index < Slots; index++) {
                    string name = GetName(index);
                    if (name != null)
                        cameras.Add(new CameraInfo(index, name));
                }
            }
            return cameras;
        }

        /// <summary>The name of the device at `index`, or null.</summary>
        public static string GetName(int index)
        {
            return TakeString(Native.GetCaptureName(index));
        }

        // A BSTR of the library's, read and freed; null for none.
        static string TakeString(IntPtr bstr)
        {
            if (bstr == IntPtr.Zero)
                return null;
            try {
                return OnWindows ? Marshal.PtrToStringBSTR(bstr) : WideString(bstr);
            } finally {
                if (OnWindows)
                    Marshal.FreeBSTR(bstr); // SysFreeString
                else
                    SimulatedPlatform.SysFreeString(bstr);
            }
        }

        /// <summary>
        /// The identity of the device at `index`: its device path, or for a
        /// device without one (virtual cameras, every camera under Wine) its
        /// moniker's display name. Keep it to find the camera again with
        /// FindDevice after its position changed. Works inside a handler.
        /// </summary>
        public static CaptureResult TryGetDevicePath(int index, out string path)
        {
            IntPtr bstr;
            path = null;
            var result = (CaptureResult)Native.GetDevicePath(index, out bstr);
            if (result == CaptureResult.Ok)
                path = TakeString(bstr);
            return result;
        }

        /// <summary>As TryGetDevicePath; null where there is none.</summary>
        public static string GetDevicePath(int index)
        {
            string path;
            TryGetDevicePath(index, out path);
            return path;
        }

        /// <summary>The identity of this capture's device.</summary>
        public string GetDevicePath()
        {
            return GetDevicePath(m_index);
        }

        /// <summary>
        /// The position of the first device whose identity is `path` (letters
        /// compared without regard to case). Works inside a handler.
        /// </summary>
        public static CaptureResult TryFindDevice(string path, out int index)
        {
            index = -1;
            if (path == null)
                return CaptureResult.BadArgument;
            IntPtr text = OnWindows ? Marshal.StringToHGlobalUni(path) : Utf32String(path);
            try {
                return (CaptureResult)Native.FindDevice(text, out index);
            } finally {
                Marshal.FreeHGlobal(text);
            }
        }

        /// <summary>As TryFindDevice; -1 when no device has the path.</summary>
        public static int FindDevice(string path)
        {
            int index;
            TryFindDevice(path, out index);
            return index;
        }

        /// <summary>
        /// The modes of the device at `index`, one per size and subtype, with
        /// or without a capture open on it. It asks the device: InCallback
        /// inside a frame handler.
        /// </summary>
        public static CaptureResult TryGetModes(int index, out CameraMode[] modes)
        {
            modes = new CameraMode[0];
            int count;
            var result = (CaptureResult)Native.GetModeCount(index, out count);
            // The list may grow between the two calls: ask again with its size.
            while (result == CaptureResult.Ok || result == CaptureResult.BufferTooSmall) {
                var listed = new CameraMode[count];
                result = (CaptureResult)Native.GetModes(index, listed, listed.Length, out count);
                if (result == CaptureResult.Ok) {
                    Array.Resize(ref listed, count);
                    modes = listed;
                    break;
                }
            }
            return result;
        }

        /// <summary>As TryGetModes; empty where the device has none to give.</summary>
        public static CameraMode[] GetModes(int index)
        {
            CameraMode[] modes;
            TryGetModes(index, out modes);
            return modes;
        }

        /// <summary>The modes of this capture's device, asked through the capture.</summary>
        public CameraMode[] GetModes()
        {
            return GetModes(m_index);
        }

        // --- camera controls

        /// <summary>
        /// The control's range, or NotSupported when the device lacks it. Each
        /// control call asks the device: InCallback inside a frame handler.
        /// </summary>
        public CaptureResult TryGetControlRange(CameraControl control, out ControlRange range)
        {
            ControlRange answer = new ControlRange();
            var result = ControlCall(() => Native.GetControlRange(m_index, (int)control, out answer));
            range = answer;
            return result;
        }

        /// <summary>The control's value and its mode (Auto or Manual) now.</summary>
        public CaptureResult TryGetControl(CameraControl control, out int value, out ControlModes mode)
        {
            int answer = 0, modeBits = 0;
            var result = ControlCall(() => Native.GetControl(m_index, (int)control, out answer,
                                                             out modeBits));
            value = answer;
            mode = (ControlModes)modeBits;
            return result;
        }

        /// <summary>Sets a manual value; one outside the range is refused (BadArgument).</summary>
        public CaptureResult TrySetControl(CameraControl control, int value)
        {
            return ControlCall(() => Native.SetControl(m_index, (int)control, value));
        }

        /// <summary>Hands the control to the device.</summary>
        public CaptureResult TrySetControlAuto(CameraControl control)
        {
            return ControlCall(() => Native.SetControlAuto(m_index, (int)control));
        }

        /// <summary>The device's default value, in manual mode (auto where it has no manual).</summary>
        public CaptureResult TrySetControlDefault(CameraControl control)
        {
            return ControlCall(() => Native.SetControlDefault(m_index, (int)control));
        }

        /// <summary>Whether the device has the control.</summary>
        public bool HasControl(CameraControl control)
        {
            ControlRange range;
            return TryGetControlRange(control, out range) == CaptureResult.Ok;
        }

        /// <summary>The control's range.</summary>
        /// <exception cref="NotSupportedException">the device lacks the control</exception>
        public ControlRange GetControlRange(CameraControl control)
        {
            ControlRange range;
            ThrowFor(TryGetControlRange(control, out range), control);
            return range;
        }

        /// <summary>The control's value now.</summary>
        public int GetControl(CameraControl control)
        {
            int value;
            ControlModes mode;
            ThrowFor(TryGetControl(control, out value, out mode), control);
            return value;
        }

        /// <summary>The control's mode now: Auto or Manual.</summary>
        public ControlModes GetControlMode(CameraControl control)
        {
            int value;
            ControlModes mode;
            ThrowFor(TryGetControl(control, out value, out mode), control);
            return mode;
        }

        /// <summary>Sets a manual value.</summary>
        /// <exception cref="ArgumentOutOfRangeException">outside the control's range</exception>
        public void SetControl(CameraControl control, int value)
        {
            ThrowFor(TrySetControl(control, value), control);
        }

        public void SetControlAuto(CameraControl control)
        {
            ThrowFor(TrySetControlAuto(control), control);
        }

        public void SetControlDefault(CameraControl control)
        {
            ThrowFor(TrySetControlDefault(control), control);
        }

        /// <summary>Each control as a property: reading gives its value, writing sets it manually.</summary>
        public int Brightness { get { return GetControl(CameraControl.Brightness); } set { SetControl(CameraControl.Brightness, value); } }
        public int Contrast { get { return GetControl(CameraControl.Contrast); } set { SetControl(CameraControl.Contrast, value); } }
        public int Hue { get { return GetControl(CameraControl.Hue); } set { SetControl(CameraControl.Hue, value); } }
        public int Saturation { get { return GetControl(CameraControl.Saturation); } set { SetControl(CameraControl.Saturation, value); } }
        public int Sharpness { get { return GetControl(CameraControl.Sharpness); } set { SetControl(CameraControl.Sharpness, value); } }
        public int Gamma { get { return GetControl(CameraControl.Gamma); } set { SetControl(CameraControl.Gamma, value); } }
        public int ColorEnable { get { return GetControl(CameraControl.ColorEnable); } set { SetControl(CameraControl.ColorEnable, value); } }
        public int WhiteBalance { get { return GetControl(CameraControl.WhiteBalance); } set { SetControl(CameraControl.WhiteBalance, value); } }
        public int BacklightCompensation { get { return GetControl(CameraControl.BacklightCompensation); } set { SetControl(CameraControl.BacklightCompensation, value); } }
        public int Gain { get { return GetControl(CameraControl.Gain); } set { SetControl(CameraControl.Gain, value); } }
        public int Pan { get { return GetControl(CameraControl.Pan); } set { SetControl(CameraControl.Pan, value); } }
        public int Tilt { get { return GetControl(CameraControl.Tilt); } set { SetControl(CameraControl.Tilt, value); } }
        public int Roll { get { return GetControl(CameraControl.Roll); } set { SetControl(CameraControl.Roll, value); } }
        public int Zoom { get { return GetControl(CameraControl.Zoom); } set { SetControl(CameraControl.Zoom, value); } }
        public int Exposure { get { return GetControl(CameraControl.Exposure); } set { SetControl(CameraControl.Exposure, value); } }
        public int Iris { get { return GetControl(CameraControl.Iris); } set { SetControl(CameraControl.Iris, value); } }
        public int Focus { get { return GetControl(CameraControl.Focus); } set { SetControl(CameraControl.Focus, value); } }

        // A control call under the gate; inside a handler it answers for
        // itself, since the gate may be held by a stop waiting for it.
        CaptureResult ControlCall(Func<int> call)
        {
            if (t_delivering != null)
                return CaptureResult.InCallback;
            lock (s_gate) {
                if (m_disposed)
                    throw new ObjectDisposedException("CameraCapture");
                return (CaptureResult)call();
            }
        }

        void ThrowFor(CaptureResult result, CameraControl control)
        {
            switch (result) {
            case CaptureResult.Ok:
                return;
            case CaptureResult.NotSupported:
                throw new NotSupportedException("the camera does not offer " + control + " that way");
            case CaptureResult.BadArgument:
                ControlRange range;
                string within = TryGetControlRange(control, out range) == CaptureResult.Ok
                                    ? "; the camera takes " + range.Minimum + " to " + range.Maximum
                                    : "";
                throw new ArgumentOutOfRangeException("value", control + " out of range" + within);
            default:
                throw new InvalidOperationException(control + ": the library answered " + result);
            }
        }

        public int Index { get { return m_index; } }

        /// <summary>
        /// Frames delivered to the handler so far; without a handler, the
        /// number (FrameTimes.Number) of the newest frame TryCopyLatest copied.
        /// </summary>
        public long Frames { get { return Interlocked.Read(ref m_frames); } }

        /// <summary>The last exception the frame handler threw, or null.</summary>
        public Exception LastHandlerError { get { return Volatile.Read(ref m_lastHandlerError); } }

        /// <summary>How many frames the handler failed on.</summary>
        public long HandlerErrors { get { return Interlocked.Read(ref m_handlerErrors); } }

        public void Start()
        {
            Call(() => Native.StartCapture(m_index));
        }

        /// <summary>Stops; once it returns, no handler runs until Start.</summary>
        public void Stop()
        {
            Call(() => Native.StopCapture(m_index));
        }

        /// <summary>
        /// Asks for 320x240 or 640x480 (other sizes are ignored by the
        /// library) and `fps` frames per second. Works in any state. On a
        /// running capture most cameras must be stopped for it: the library
        /// stops the capture, makes the change and starts it again, so the
        /// frames pause briefly and then come in the new size (a camera that
        /// changes while streaming carries it on its next frame instead). A
        /// change the camera refuses leaves the capture running as it was.
        /// </summary>
        public void SetResolution(int width, int height, int fps)
        {
            Call(() => Native.SetVideoResolution(m_index, 24, width, height, fps));
        }

        /// <summary>
        /// Asks for `fps` frames per second on the current size; a running
        /// capture takes it as it takes a size from SetResolution.
        /// </summary>
        public void SetFrameRate(double fps)
        {
            Call(() => Native.SetFrameRate(m_index, fps));
        }

        /// <summary>
        /// Asks for any size the camera lists, at `fps` frames per second (0:
        /// the rate its type comes with), in `subtype` (CameraMode's
        /// constants) or, with CameraMode.Other, in the type the library
        /// chooses: RGB24, else YUY2 or NV12, else MJPG, each if it reaches
        /// the rate, else the fastest. The frames come as 24-bit RGB of the
        /// size; in any state, as SetResolution. NotSupported for a size or
        /// subtype the camera lacks, Refused when the camera or the platform
        /// refused it (the capture goes on as it was), InCallback inside a
        /// frame handler.
        /// </summary>
        public CaptureResult TrySetMode(int width, int height, double fps,
                                        uint subtype = CameraMode.Other)
        {
            return ControlCall(() => Native.SetCaptureMode(m_index, width, height, fps, subtype));
        }

        /// <summary>The mode the capture is in; NoDevice when it delivers nothing.</summary>
        public CaptureResult TryGetMode(out CaptureMode mode)
        {
            CaptureMode answer = new CaptureMode();
            var result = ControlCall(() => Native.GetCaptureMode(m_index, out answer));
            mode = answer;
            return result;
        }

        /// <summary>
        /// What the capture is doing, and in `lastFailure` the last failing
        /// HRESULT the system gave it (0 for none), to quote when no frame
        /// comes: 0x80070005 (access denied) is the camera privacy setting's
        /// answer. The library reads the capture's graph events for it,
        /// without waiting; InCallback inside a frame handler.
        /// </summary>
        public CaptureResult TryGetState(out CaptureState state, out int lastFailure)
        {
            int answer = 0;
            int failure = 0;
            var result = ControlCall(() => Native.GetCaptureState(m_index, out answer, out failure));
            state = (CaptureState)answer;
            lastFailure = failure;
            return result;
        }

        /// <summary>The size last asked for with SetResolution (0 x 0 before).</summary>
        public void GetRequestedResolution(out int width, out int height)
        {
            long packed = 0;
            Call(() => packed = Native.GetResolution(m_index));
            width = unchecked((int)(packed & 0xFFFFFFFF));
            height = unchecked((int)((ulong)packed >> 32));
        }

        /// <summary>
        /// Copies the newest frame into `into`, in `layout`, rows bottom-up
        /// or, with `topDown`, top-down, if one arrived since the last copy;
        /// answers false, copying nothing, when none did (`info` is then
        /// empty) or when `into` is too small for it (then `info` describes
        /// that frame, whose ByteCount is what `into` needs, and the frame
        /// stays there for the next call). The library converts the pixels
        /// straight into the array, which it pins for the call. Any thread
        /// may call it, also while frames arrive; it never waits for the
        /// capture's copy of a frame and allocates nothing. Cameras opened
        /// with a frame handler hand their frames there instead.
        /// </summary>
        /// <exception cref="ArgumentNullException">into is null</exception>
        /// <exception cref="InvalidOperationException">the camera was opened with a handler</exception>
        public bool TryCopyLatest(byte[] into, PixelLayout layout, bool topDown, out FrameInfo info)
        {
            if (into == null)
                throw new ArgumentNullException("into");
            if (m_handler != null)
                throw new InvalidOperationException("this camera hands its frames to its handler");
            info = new FrameInfo();
            FrameDescription frame;
            var result = (CaptureResult)Native.CopyLatestFrame(
                m_index, (int)layout | (topDown ? Native.LayoutTopDown : 0), into, 0, into.Length,
                out frame);
            if (result == CaptureResult.BufferTooSmall) {
                info = new FrameInfo(ref frame, layout);
                return false;
            }
            // Not new: the array holds the last copy still. Anything else
            // (the capture closed on another thread) copies nothing either.
            if (result != CaptureResult.Ok || (frame.Flags & Native.FrameNew) == 0)
                return false;
            info = new FrameInfo(ref frame, layout);
            Interlocked.Exchange(ref m_frames, frame.FrameNumber);
            return true;
        }

        /// <summary>TryCopyLatest with rows bottom-up.</summary>
        public bool TryCopyLatest(byte[] into, PixelLayout layout, out FrameInfo info)
        {
            return TryCopyLatest(into, layout, false, out info);
        }

        /// <summary>TryCopyLatest in the frames' own layout, PixelLayout.Bgr24.</summary>
        public bool TryCopyLatest(byte[] into, out FrameInfo info)
        {
            return TryCopyLatest(into, PixelLayout.Bgr24, out info);
        }

        /// <summary>
        /// Stops and closes the capture. Once it returns the handler is not
        /// called again. A second Dispose does nothing.
        /// </summary>
        public void Dispose()
        {
            lock (s_gate) {
                if (m_disposed)
                    return;
                RefuseFromHandler();
                Close();
            }
        }

        // Under s_gate. No frame comes for this position once ClearCapture
        // has returned.
        void Close()
        {
            Native.ClearCapture(m_index);
            Volatile.Write(ref s_delivering[m_index], null);
            s_open.Remove(m_index);
            m_disposed = true;
        }

        static void CloseAll()
        {
            lock (s_gate) {
                foreach (var camera in new List<CameraCapture>(s_open.Values))
                    camera.Close();
            }
        }

        void Call(Action action)
        {
            lock (s_gate) {
                if (m_disposed)
                    throw new ObjectDisposedException("CameraCapture");
                RefuseFromHandler();
                action();
            }
        }

        // A frame handler that called into the library would wait on the
        // gate while a stop waits for the handler, or stop its own capture.
        static void RefuseFromHandler()
        {
            if (t_delivering != null)
                throw new InvalidOperationException("a frame handler must not call the capture library");
        }

        // The library's one callback, for every capture, on the capture's
        // streaming thread. Static and marked, as ahead-of-time compilers
        // (IL2CPP) require of a method that native code calls.
        [AOT.MonoPInvokeCallback(typeof(Native.FrameCallbackEx))]
        static void OnNativeFrame(IntPtr frame, IntPtr user)
        {
            if (frame == IntPtr.Zero)
                return;
            var described = (FrameDescription)Marshal.PtrToStructure(frame, typeof(FrameDescription));
            int index = described.DeviceNumber - 1;
            CameraCapture camera =
                index >= 0 && index < Slots ? Volatile.Read(ref s_delivering[index]) : null;
            if (camera != null)
                camera.Deliver(ref described);
        }

        // Nothing may escape from here into the library.
        void Deliver(ref FrameDescription frame)
        {
            try {
                if (frame.Pixels == IntPtr.Zero || frame.Width <= 0 || frame.Height <= 0 ||
                    frame.Size <= 0)
                    return;
                var copy = new byte[frame.Size];
                Marshal.Copy(frame.Pixels, copy, 0, copy.Length);
                Interlocked.Increment(ref m_frames);
                t_delivering = this;
                try {
                    m_handler(new Frame(copy, frame.Width, frame.Height, frame.Stride,
                                        frame.DeviceNumber, new FrameTimes(ref frame)));
                } finally {
                    t_delivering = null;
                }
            } catch (Exception error) {
                Volatile.Write(ref m_lastHandlerError, error);
                Interlocked.Increment(ref m_handlerErrors);
            }
        }

        static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        // On Linux a name is a length-prefixed string of 32-bit wchar_t,
        // from the simulated platform's SysAllocString.
        static string WideString(IntPtr text)
        {
            var builder = new StringBuilder();
            for (int offset = 0;; offset += 4) {
                int code = Marshal.ReadInt32(text, offset);
                if (code == 0)
                    break;
                bool scalar = code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
                builder.Append(scalar ? char.ConvertFromUtf32(code) : "\uFFFD");
            }
            return builder.ToString();
        }

        // A string for the library on Linux, where wchar_t is 32 bits; the
        // caller frees it with FreeHGlobal.
        static IntPtr Utf32String(string text)
        {
            byte[] bytes = Encoding.UTF32.GetBytes(text + "\0");
            IntPtr block = Marshal.AllocHGlobal(bytes.Length);
            Marshal.Copy(bytes, 0, block, bytes.Length);
            return block;
        }

        static class SimulatedPlatform
        {
#if DSCAPTURE_STUB
            public static void SysFreeString(IntPtr text) { }
#else
            [DllImport("simplatform", EntryPoint = "SysFreeString", ExactSpelling = true)]
            public static extern void SysFreeString(IntPtr text);
#endif
        }
    }
}
