// Loads the binding as each kind of build compiled it (plain .NET, and
// Unity with the defines of the editor and of players for several
// platforms) and checks that the library is reached only where a Windows
// DLL can load: there every function of Native is a P/Invoke; everywhere
// else none is, the stand-ins have the same signatures as the P/Invokes
// of the plain build, no camera is listed and none opens.
//
//   mono PlatformGuardTest.exe PLAIN.dll [VARIANT.dll native|stub]...
using System;
using System.Collections;
using System.Linq;
using System.Reflection;

static class PlatformGuardTest
{
    static int s_failures;

    static void Check(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok)
            s_failures++;
    }

    static Type BindingType(Assembly binding, string name)
    {
        return binding.GetType("DsCapture." + name, true);
    }

    static MethodInfo[] Functions(Assembly binding)
    {
        return BindingType(binding, "Native").GetMethods(BindingFlags.Public | BindingFlags.Static);
    }

    static string Signature(MethodInfo method)
    {
        return method.ReturnType.FullName + " " + method.Name + "(" +
               string.Join(", ", method.GetParameters().Select(p => p.ParameterType.FullName)) + ")";
    }

    static bool IsPInvoke(MethodInfo method)
    {
        return (method.Attributes & MethodAttributes.PinvokeImpl) != 0;
    }

    // What a script meets on a platform without the library.
    static void CheckStandInsAnswer(Assembly binding, string name)
    {
        Type capture = BindingType(binding, "CameraCapture");
        var cameras = (ICollection)capture.GetMethod("List").Invoke(null, null);
        Check(cameras.Count == 0, name + ": no camera is listed");
        Exception refused = null;
        try {
            Activator.CreateInstance(capture, 0);
        } catch (TargetInvocationException error) {
            refused = error.InnerException;
        }
        Check(refused is InvalidOperationException, name + ": opening a camera throws InvalidOperationException");
    }

    static int Main(string[] args)
    {
        Assembly plain = Assembly.LoadFrom(args[0]);
        string[] expected = Functions(plain).Select(Signature).OrderBy(s => s).ToArray();
        Check(expected.Length >= 9 && Functions(plain).All(IsPInvoke),
              "plain .NET: every function of Native is a P/Invoke");

        for (int at = 1; at + 1 < args.Length; at += 2) {
            Assembly variant = Assembly.LoadFrom(args[at]);
            string name = System.IO.Path.GetFileNameWithoutExtension(args[at]);
            bool native = args[at + 1] == "native";
            MethodInfo[] functions = Functions(variant);
            Check(functions.Select(Signature).OrderBy(s => s).SequenceEqual(expected),
                  name + ": the same functions with the same signatures");
            if (native) {
                Check(functions.All(IsPInvoke), name + ": every function is a P/Invoke");
            } else {
                Check(!functions.Any(IsPInvoke), name + ": no function reaches a native library");
                CheckStandInsAnswer(variant, name);
            }
        }
        Console.WriteLine(s_failures == 0 ? "all passed" : s_failures + " failed");
        return s_failures == 0 ? 0 : 1;
    }
}
