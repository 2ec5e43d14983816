// Reads the binding's own code by reflection for what an ahead-of-time
// compiler such as IL2CPP refuses: a delegate bound to an object, or to a
// method without the MonoPInvokeCallback mark, handed to native code. The
// delegate types native code receives are those of the P/Invoke methods'
// parameters; every place the binding makes such a delegate (a method
// pointer loaded and wrapped in one, in the IL) and every field that holds
// one must name a static method marked for that delegate type.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using DsCapture;

static class StaticCallbackTest
{
    const BindingFlags Everything = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                    BindingFlags.Instance | BindingFlags.DeclaredOnly;

    // The binding's types, nested and compiler-made ones (lambdas' closures) included.
    static IEnumerable<Type> BindingTypes()
    {
        return typeof(CameraCapture).Assembly.GetTypes().Where(type => type.Namespace == "DsCapture");
    }

    static IEnumerable<MethodBase> Code(Type type)
    {
        return type.GetMethods(Everything).Cast<MethodBase>().Concat(type.GetConstructors(Everything));
    }

    static bool IsMarkedFor(MethodInfo method, Type delegateType)
    {
        return method.IsStatic && method.GetCustomAttributesData().Any(
            attribute => attribute.AttributeType.Name == "MonoPInvokeCallbackAttribute" &&
                         attribute.ConstructorArguments.Count == 1 &&
                         (Type)attribute.ConstructorArguments[0].Value == delegateType);
    }

    // Every `ldftn M` or `ldvirtftn M` followed by `newobj D::.ctor`: the IL
    // of every conversion of a method (or a lambda) to a delegate D.
    static IEnumerable<KeyValuePair<MethodInfo, Type>> DelegatesMade(MethodBase code)
    {
        MethodBody body = code.GetMethodBody();
        byte[] il = body == null ? new byte[0] : body.GetILAsByteArray();
        for (int at = 0; at + 11 <= il.Length; at++) {
            if (il[at] != 0xFE || (il[at + 1] != 0x06 && il[at + 1] != 0x07) || il[at + 6] != 0x73)
                continue;
            MethodBase target, constructor;
            try {
                target = code.Module.ResolveMethod(BitConverter.ToInt32(il, at + 2));
                constructor = code.Module.ResolveMethod(BitConverter.ToInt32(il, at + 7));
            } catch (ArgumentException) {
                continue; // bytes of another instruction that only look like these
            }
            if (constructor is ConstructorInfo && typeof(Delegate).IsAssignableFrom(constructor.DeclaringType))
                yield return new KeyValuePair<MethodInfo, Type>((MethodInfo)target, constructor.DeclaringType);
        }
    }

    public static void Run()
    {
        var nativeTypes = new HashSet<Type>();
        foreach (Type type in BindingTypes())
            foreach (MethodInfo method in type.GetMethods(Everything))
                if ((method.Attributes & MethodAttributes.PinvokeImpl) != 0)
                    foreach (ParameterInfo parameter in method.GetParameters())
                        if (typeof(Delegate).IsAssignableFrom(parameter.ParameterType))
                            nativeTypes.Add(parameter.ParameterType);
        CameraTest.Check(nativeTypes.SetEquals(new[] { typeof(Native.FrameCallback), typeof(Native.FrameCallbackEx) }),
                         "native code receives the two frame callback types");

        int made = 0;
        foreach (Type type in BindingTypes())
            foreach (MethodBase code in Code(type))
                foreach (KeyValuePair<MethodInfo, Type> made_ in DelegatesMade(code)) {
                    if (!nativeTypes.Contains(made_.Value))
                        continue;
                    made++;
                    CameraTest.Check(IsMarkedFor(made_.Key, made_.Value),
                                     type.Name + "." + code.Name + " makes a " + made_.Value.Name + " of " +
                                     made_.Key.DeclaringType.Name + "." + made_.Key.Name +
                                     ": static and marked MonoPInvokeCallback for it");
                }
        CameraTest.Check(made > 0, "the binding makes its frame callback delegate somewhere");

        int fields = 0;
        foreach (Type type in BindingTypes())
            foreach (FieldInfo field in type.GetFields(Everything)) {
                if (!nativeTypes.Contains(field.FieldType))
                    continue;
                fields++;
                var held = field.IsStatic ? (Delegate)field.GetValue(null) : null;
                CameraTest.Check(field.IsStatic && held != null && held.Target == null &&
                                 IsMarkedFor(held.Method, field.FieldType),
                                 type.Name + "." + field.Name + " is static and holds a marked static method");
            }
        CameraTest.Check(fields > 0, "a static field keeps the callback delegate reachable");
    }
}
