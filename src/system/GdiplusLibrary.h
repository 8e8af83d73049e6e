// GDI+ through its flat API, bound at run time from the system folder.
#pragma once

#include <windows.h>

#include "system/SystemLibrary.h"

namespace oldscan {

// The flat API's own types, kept opaque.
typedef void GpImage;
typedef void GpGraphics;
typedef int GpStatus;  // 0 = Ok
const int GP_UNIT_PIXEL = 2;

class CGdiplus {
public:
    static CGdiplus& Instance();

    bool IsLoaded() const { return m_library.IsLoaded(); }

    using StartupFn = GpStatus(WINAPI*)(ULONG_PTR*, const void*, void*);
    using ShutdownFn = void(WINAPI*)(ULONG_PTR);
    using LoadImageFromStreamFn = GpStatus(WINAPI*)(IStream*, GpImage**);
    using DisposeImageFn = GpStatus(WINAPI*)(GpImage*);
    using GetImageSizeFn = GpStatus(WINAPI*)(GpImage*, UINT*);
    using CreateFromHdcFn = GpStatus(WINAPI*)(HDC, GpGraphics**);
    using DeleteGraphicsFn = GpStatus(WINAPI*)(GpGraphics*);
    using DrawImageRectIFn = GpStatus(WINAPI*)(GpGraphics*, GpImage*, INT, INT, INT, INT);
    // Destination x, y, width, height; source x, y, width, height; source
    // unit; image attributes, abort callback and its data (all may be null).
    using DrawImageRectRectIFn = GpStatus(WINAPI*)(GpGraphics*, GpImage*, INT, INT, INT, INT, INT, INT, INT,
                                                   INT, int, const void*, void*, void*);

    StartupFn Startup = nullptr;
    ShutdownFn Shutdown = nullptr;
    LoadImageFromStreamFn LoadImageFromStream = nullptr;
    DisposeImageFn DisposeImage = nullptr;
    GetImageSizeFn GetImageWidth = nullptr;
    GetImageSizeFn GetImageHeight = nullptr;
    CreateFromHdcFn CreateFromHDC = nullptr;
    DeleteGraphicsFn DeleteGraphics = nullptr;
    DrawImageRectIFn DrawImageRectI = nullptr;
    DrawImageRectRectIFn DrawImageRectRectI = nullptr;

private:
    CGdiplus();
    CSystemLibrary m_library;
};

// GDI+ started for the life of the object (version 1, no debug callback,
// background thread and external codecs not suppressed).
class CGdiplusSession {
public:
    CGdiplusSession();
    ~CGdiplusSession();
    CGdiplusSession(const CGdiplusSession&) = delete;
    CGdiplusSession& operator=(const CGdiplusSession&) = delete;

    bool IsStarted() const { return m_started; }
    void Shutdown();

private:
    ULONG_PTR m_token = 0;
    bool m_started = false;
};

}  // namespace oldscan
