/*
 * Turns a static control into a picture area by subclassing it. AttachImagePanel stores the
 * context and the previous window procedure as window properties, which ImagePanelProc looks up
 * for each message. The first paint loads the PNG into the context, later paints reuse it, and
 * WM_NCDESTROY removes the properties and restores the old procedure.
 */
#include "ui/ImagePanel.h"

namespace oldscan {

namespace {

const wchar_t PREVIOUS_PROC_PROPERTY[] = L"Oldscan.ImagePanel.PreviousProc";
const wchar_t CONTEXT_PROPERTY[] = L"Oldscan.ImagePanel.Context";

ErrorDialogContext* PanelContext(HWND panel)
{
    return static_cast<ErrorDialogContext*>(GetPropW(panel, CONTEXT_PROPERTY));
}

void DrawPanelImage(HWND panel, HDC dc, const CPanelImage& image)
{
    CGdiplus& gdiplus = CGdiplus::Instance();
    // The GDI+ functions are reached through pointers that may be null; the panel then stays
    // without a picture.
    if (gdiplus.CreateFromHDC == nullptr || gdiplus.DrawImageRectRectI == nullptr) {
        return;
    }
    GpGraphics* graphics = nullptr;
    if (gdiplus.CreateFromHDC(dc, &graphics) != 0 || graphics == nullptr) {
        return;
    }
    RECT rect = {};
    // Screen coordinates, of which only the differences are used.
    GetWindowRect(panel, &rect);
    const INT panelWidth = rect.right - rect.left;
    const INT panelHeight = rect.bottom - rect.top;
    const INT imageWidth = static_cast<INT>(image.Width());
    const INT imageHeight = static_cast<INT>(image.Height());
    // Only a panel that is too small squeezes the image (aspect ratio not
    // kept); otherwise it is drawn at its own size in the top-left corner.
    const bool squeeze = panelWidth < imageWidth || panelHeight < imageHeight;
    // One short side is enough to fit both to the panel: an image of 120 x 60 in a panel of 100 x
    // 80 is drawn at 100 x 80, narrower but also taller.
    const INT targetWidth = squeeze ? panelWidth : imageWidth;
    const INT targetHeight = squeeze ? panelHeight : imageHeight;
    gdiplus.DrawImageRectRectI(graphics, image.Get(), 0, 0, targetWidth, targetHeight, 0, 0, imageWidth,
                               imageHeight, GP_UNIT_PIXEL, nullptr, nullptr, nullptr);
    gdiplus.DeleteGraphics(graphics);
}

LRESULT PaintPanel(HWND panel)
{
    ErrorDialogContext* context = PanelContext(panel);
    // After a failed load pImage is still null, so the next paint tries again.
    if (context != nullptr && !context->pImage) {
        LoadPanelImage(*context);
    }
    if (context == nullptr || !context->pImage) {
        // Nothing to draw; validating stops further paint requests.
        ValidateRect(panel, nullptr);
        return 0;
    }
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(panel, &paint);
    if (dc != nullptr) {
        DrawPanelImage(panel, dc, *context->pImage);
    }
    EndPaint(panel, &paint);
    return 0;
}

LRESULT CALLBACK ImagePanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(panel, PREVIOUS_PROC_PROPERTY));
    switch (message) {
    // Claiming that the background is erased suppresses the default fill, which would flicker
    // before the picture.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintPanel(panel);
    // The last message a window gets. The previous procedure was read above, before its property
    // goes, so this message can still be forwarded to it.
    case WM_NCDESTROY:
        RemovePropW(panel, PREVIOUS_PROC_PROPERTY);
        RemovePropW(panel, CONTEXT_PROPERTY);
        SetWindowLongPtrW(panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        break;
    default:
        break;
    }
    return previous != nullptr ? CallWindowProcW(previous, panel, message, wParam, lParam)
                               : DefWindowProcW(panel, message, wParam, lParam);
}

}  // namespace

void AttachImagePanel(HWND control, ErrorDialogContext* context)
{
    if (control == nullptr) {
        return;
    }
    // The properties are in place before the first message reaches the panel.
    SetPropW(control, CONTEXT_PROPERTY, context);
    // Has to read the old procedure before the next line replaces it. Attach only once per
    // control: a second time would store ImagePanelProc as its own predecessor and recurse without
    // end.
    SetPropW(control, PREVIOUS_PROC_PROPERTY, reinterpret_cast<HANDLE>(GetWindowLongPtrW(control, GWLP_WNDPROC)));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ImagePanelProc));
}

// Assigning to pImage also releases an image loaded earlier, even when the new load fails.
BOOL LoadPanelImage(ErrorDialogContext& context)
{
    context.pImage = CPanelImage::FromPngResource(context.hInstance, context.nImageId);
    return context.pImage ? TRUE : FALSE;
}

}  // namespace oldscan
