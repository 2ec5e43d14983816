// The simulated platform's control functions that the C# tests call, and
// the device statistics they read.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class SimulatedPlatform
{
    const string Library = "simplatform";

    [StructLayout(LayoutKind.Sequential)]
    public struct DeviceStats
    {
        public int getFormatCalls, setFormatCalls, setFormatAccepted, currentWidth, currentHeight;
        public long currentAvgTimePerFrame, lastSetAvgTimePerFrame;
        public int framesDelivered, filtersAlive, running;
        // The platform writes the whole struct: a shorter copy here would
        // let it write past the caller's.
        public long scheduleStart;
        public int scheduleFrame;
    }

    [DllImport(Library)] public static extern void SimResetPlatform(int withDefaults);
    [DllImport(Library)] static extern int SimAddDevice(IntPtr friendlyName);
    [DllImport(Library)] public static extern void SimDeviceGetStats(int device, out DeviceStats stats);
    [DllImport(Library)] public static extern int SimLiveObjects(string kind);
    [DllImport(Library)] public static extern int SimLiveBstrs();
    // SimControlSet: 0 none, 1 the platform's documented units, 2 a webcam's
    // ranges, 3 picture settings alone.
    [DllImport(Library)] public static extern void SimDeviceSetControls(int device, int set);

    // wchar_t is 32 bits on Linux; null makes the name unreadable.
    public static int AddDevice(string name)
    {
        if (name == null)
            return SimAddDevice(IntPtr.Zero);
        byte[] text = Encoding.UTF32.GetBytes(name + "\0");
        IntPtr block = Marshal.AllocHGlobal(text.Length);
        try {
            Marshal.Copy(text, 0, block, text.Length);
            return SimAddDevice(block);
        } finally {
            Marshal.FreeHGlobal(block);
        }
    }

    public static DeviceStats Stats(int device)
    {
        DeviceStats stats;
        SimDeviceGetStats(device, out stats);
        return stats;
    }
}
