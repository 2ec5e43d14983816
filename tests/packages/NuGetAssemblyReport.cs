// Prints what the package's managed assembly needs of the machine, one
// item a line, for its test to compare with the package and the DLLs:
//
//   reference NAME VERSION    an assembly it references
//   import LIBRARY ENTRYPOINT a function of a native library it calls
//
//   mono NuGetAssemblyReport.exe lib/net45/DsCapture.dll
using System;
using System.Reflection;
using System.Runtime.InteropServices;

static class NuGetAssemblyReport
{
    const BindingFlags Everything = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                    BindingFlags.Instance | BindingFlags.DeclaredOnly;

    static int Main(string[] args)
    {
        Assembly binding = Assembly.LoadFrom(args[0]);
        foreach (AssemblyName reference in binding.GetReferencedAssemblies())
            Console.WriteLine("reference " + reference.Name + " " + reference.Version);
        foreach (Type type in binding.GetTypes()) {
            foreach (MethodInfo method in type.GetMethods(Everything)) {
                foreach (DllImportAttribute import in method.GetCustomAttributes(typeof(DllImportAttribute), false))
                    Console.WriteLine("import " + import.Value + " " + (import.EntryPoint ?? method.Name));
            }
        }
        return 0;
    }
}
