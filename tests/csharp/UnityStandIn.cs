// A stand-in for the few engine types that the Unity package's sample
// script uses, written for its test from Unity's documented
// scripting interface (names, signatures and the behaviour the script
// relies on), so that the script compiles and runs as it would in the
// editor: components on a game object, a renderer's material and its main
// texture, and a texture that takes raw data of its format. Compiled with
// UNITY_5_3_OR_NEWER defined, as Unity compiles scripts, so the binding
// takes the engine's MonoPInvokeCallback attribute, which this declares as
// the engine does.
using System;
using System.Collections.Generic;

namespace AOT
{
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type type)
        {
        }
    }
}

namespace UnityEngine
{
    public class Object
    {
        // The objects Destroy was called on, for the test.
        internal static readonly List<Object> Destroyed = new List<Object>();

        public static void Destroy(Object target)
        {
            Destroyed.Add(target);
        }
    }

    public sealed class GameObject : Object
    {
        readonly List<Component> m_components = new List<Component>();

        public T AddComponent<T>() where T : Component, new()
        {
            var component = new T();
            component.gameObject = this;
            m_components.Add(component);
            return component;
        }

        public T GetComponent<T>() where T : Component
        {
            foreach (Component component in m_components) {
                var found = component as T;
                if (found != null)
                    return found;
            }
            return null;
        }
    }

    public class Component : Object
    {
        public GameObject gameObject { get; internal set; }

        public T GetComponent<T>() where T : Component
        {
            return gameObject.GetComponent<T>();
        }
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    // Not used by the script, but there in every Unity project: a script
    // that opens both namespaces and names Camera means this one, so no
    // type of the binding may be called so.
    public class Camera : Behaviour
    {
    }

    public class Renderer : Component
    {
        public Material material { get; set; }
    }

    public class Material : Object
    {
        public Texture mainTexture { get; set; }
    }

    public class Texture : Object
    {
        public int width { get; protected set; }
        public int height { get; protected set; }
    }

    public enum TextureFormat
    {
        RGB24 = 3,
        RGBA32 = 4,
    }

    public sealed class Texture2D : Texture
    {
        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain)
        {
            this.width = width;
            this.height = height;
            format = textureFormat;
        }

        public TextureFormat format { get; private set; }

        // What the texture shows once applied, and how often it was.
        internal byte[] Shown { get; private set; }
        internal int Applied { get; private set; }
        byte[] m_loaded;

        // The engine refuses less data than the texture holds.
        public void LoadRawTextureData(byte[] data)
        {
            int bytes = width * height * (format == TextureFormat.RGBA32 ? 4 : 3);
            if (data.Length < bytes)
                throw new UnityException("LoadRawTextureData: not enough data provided (will result in overread).");
            m_loaded = new byte[bytes];
            Array.Copy(data, m_loaded, bytes);
        }

        public void Apply(bool updateMipmaps)
        {
            Shown = m_loaded;
            Applied++;
        }
    }

    public static class Debug
    {
        // What was logged, for the test.
        internal static readonly List<string> Warnings = new List<string>();

        public static void LogWarning(object message)
        {
            Warnings.Add(message.ToString());
        }
    }

    public class UnityException : Exception
    {
        public UnityException(string message) : base(message)
        {
        }
    }
}
