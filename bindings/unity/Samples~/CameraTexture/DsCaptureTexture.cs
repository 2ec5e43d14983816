// DsCaptureTexture.cs: shows a camera in the main texture of this object's renderer.
using System;
using DsCapture;
using UnityEngine;

public class DsCaptureTexture : MonoBehaviour
{
    // The camera's position in CameraCapture.List(), and the format asked for.
    public int cameraIndex = 0;
    public int width = 640;
    public int height = 480;
    public int fps = 30;

    CameraCapture m_capture;
    Texture2D m_texture;
    byte[] m_pixels = new byte[0];

    void OnEnable()
    {
        try {
            m_capture = new CameraCapture(cameraIndex);
        } catch (InvalidOperationException error) {
            // No camera on the machine (or on this platform), or the
            // position is open in another script.
            Refused(error);
            return;
        } catch (ArgumentOutOfRangeException error) {
            Refused(error);
            return;
        } catch (DllNotFoundException error) {
            // No dscapture.dll for this editor's or player's architecture.
            Refused(error);
            return;
        }
        m_capture.SetResolution(width, height, fps);
        m_capture.Start();
    }

    // Said once; Update then has nothing to show until the next OnEnable.
    void Refused(Exception error)
    {
        m_capture = null;
        Debug.LogWarning("DsCaptureTexture: camera " + cameraIndex + " did not open: " + error.Message);
    }

    void Update()
    {
        if (m_capture == null)
            return;
        FrameInfo info;
        if (!m_capture.TryCopyLatest(m_pixels, PixelLayout.Rgba32, out info)) {
            // No new frame, or the first one (or one of a new size) that
            // does not fit: make room, and take it on the next Update.
            if (info.ByteCount > m_pixels.Length)
                Resize(info);
            return;
        }
        if (info.ByteCount != m_pixels.Length) {
            Resize(info); // a smaller size than before
            return;
        }
        // Rows come bottom-up, as a texture's data starts.
        m_texture.LoadRawTextureData(m_pixels);
        m_texture.Apply(false);
    }

    void Resize(FrameInfo info)
    {
        m_pixels = new byte[info.ByteCount];
        if (m_texture != null)
            Destroy(m_texture);
        m_texture = new Texture2D(info.Width, info.Height, TextureFormat.RGBA32, false);
        GetComponent<Renderer>().material.mainTexture = m_texture;
    }

    void OnDisable()
    {
        // Stops and closes the capture: no frame arrives after this.
        if (m_capture != null)
            m_capture.Dispose();
        m_capture = null;
    }

    void OnDestroy()
    {
        if (m_texture != null)
            Destroy(m_texture);
    }
}
