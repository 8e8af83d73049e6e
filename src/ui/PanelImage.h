// A GDI+ image decoded from a "PNG" resource.
#pragma once

#include <windows.h>

#include <memory>

#include "system/GdiplusLibrary.h"

namespace oldscan {

class CPanelImage {
public:
    // Null when the module has no "PNG" resource of that id, or when it can't
    // be decoded (or GDI+ is not available).
    static std::unique_ptr<CPanelImage> FromPngResource(HMODULE module, UINT resourceId);

    ~CPanelImage();
    CPanelImage(const CPanelImage&) = delete;
    CPanelImage& operator=(const CPanelImage&) = delete;

    GpImage* Get() const { return m_image; }
    UINT Width() const;
    UINT Height() const;

private:
    CPanelImage(IStream* stream, GpImage* image) : m_stream(stream), m_image(image) {}

    // GDI+ may read the stream again whenever it draws, so the stream (and the
    // memory block it releases with itself) lives exactly as long as the image.
    IStream* m_stream;
    GpImage* m_image;
};

}  // namespace oldscan
