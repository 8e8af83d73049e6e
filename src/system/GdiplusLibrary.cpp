/*
 * Binds the GDI+ flat functions at run time into one shared table and wraps the library's start
 * and stop in a session object. The table is filled when it is first asked for. A session calls
 * through it, keeps the token of a successful start and gives it back once, by an explicit
 * Shutdown or in its destructor.
 */
#include "system/GdiplusLibrary.h"

namespace oldscan {

namespace {

// Handed to Startup as an untyped pointer, so the order and size of the fields must match what
// GDI+ expects; the compiler cannot check it.
struct GdiplusStartupInput {
    UINT32 GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};

}  // namespace

CGdiplus& CGdiplus::Instance()
{
    static CGdiplus instance;
    return instance;
}

CGdiplus::CGdiplus() : m_library(L"gdiplus.dll")
{
    Startup = m_library.Get<StartupFn>("GdiplusStartup");
    Shutdown = m_library.Get<ShutdownFn>("GdiplusShutdown");
    LoadImageFromStream = m_library.Get<LoadImageFromStreamFn>("GdipLoadImageFromStream");
    DisposeImage = m_library.Get<DisposeImageFn>("GdipDisposeImage");
    GetImageWidth = m_library.Get<GetImageSizeFn>("GdipGetImageWidth");
    GetImageHeight = m_library.Get<GetImageSizeFn>("GdipGetImageHeight");
    CreateFromHDC = m_library.Get<CreateFromHdcFn>("GdipCreateFromHDC");
    DeleteGraphics = m_library.Get<DeleteGraphicsFn>("GdipDeleteGraphics");
    DrawImageRectI = m_library.Get<DrawImageRectIFn>("GdipDrawImageRectI");
    DrawImageRectRectI = m_library.Get<DrawImageRectRectIFn>("GdipDrawImageRectRectI");
}

CGdiplusSession::CGdiplusSession()
{
    CGdiplus& gdiplus = CGdiplus::Instance();
    if (gdiplus.Startup == nullptr) {
        return;
    }
    GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
    m_started = gdiplus.Startup(&m_token, &input, nullptr) == 0;
}

CGdiplusSession::~CGdiplusSession()
{
    Shutdown();
}

void CGdiplusSession::Shutdown()
{
    if (m_started) {
        CGdiplus::Instance().Shutdown(m_token);
        // Cleared so that the destructor does nothing after an explicit call.
        m_started = false;
    }
}

}  // namespace oldscan
