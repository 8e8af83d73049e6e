/*
 * Decodes a PNG resource into a GDI+ image that owns everything it needs. The bytes are copied
 * from the resource to a global block, wrapped in a stream and decoded from there. Ownership moves
 * along that path, from block to stream to CPanelImage, and each failing step frees what it holds
 * and returns null.
 */
#include "ui/PanelImage.h"

#include <string.h>

namespace oldscan {

namespace {

// A movable copy of the resource bytes; the resource itself may not be handed
// to a stream, which must own its memory.
HGLOBAL CopyResourceToGlobal(HMODULE module, HRSRC resource)
{
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (bytes == nullptr || size == 0) {
        return nullptr;
    }
    // CreateStreamOnHGlobal requires a movable block, so it has to be locked for copying and
    // unlocked again.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* target = block != nullptr ? GlobalLock(block) : nullptr;
    if (target == nullptr) {
        if (block != nullptr) {
            GlobalFree(block);
        }
        return nullptr;
    }
    memcpy(target, bytes, size);
    GlobalUnlock(block);
    return block;
}

}  // namespace

std::unique_ptr<CPanelImage> CPanelImage::FromPngResource(HMODULE module, UINT resourceId)
{
    CGdiplus& gdiplus = CGdiplus::Instance();
    // DisposeImage is checked before anything is loaded because the destructor calls it without a
    // check of its own.
    if (gdiplus.LoadImageFromStream == nullptr || gdiplus.DisposeImage == nullptr) {
        return nullptr;
    }
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"PNG");
    if (resource == nullptr) {
        return nullptr;
    }
    HGLOBAL block = CopyResourceToGlobal(module, resource);
    if (block == nullptr) {
        return nullptr;
    }
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
        // No stream took over the block, so it is still ours to free.
        GlobalFree(block);
        return nullptr;
    }
    // From here the stream owns the block and frees it when released.
    GpImage* image = nullptr;
    if (gdiplus.LoadImageFromStream(stream, &image) != 0 || image == nullptr) {
        stream->Release();
        return nullptr;
    }
    return std::unique_ptr<CPanelImage>(new CPanelImage(stream, image));
}

// The image goes first, since it may still refer to the stream; releasing the stream then frees
// the memory block.
CPanelImage::~CPanelImage()
{
    CGdiplus::Instance().DisposeImage(m_image);
    m_stream->Release();
}

// 0 when GDI+ lacks the function or the call leaves the value unset.
UINT CPanelImage::Width() const
{
    UINT width = 0;
    CGdiplus& gdiplus = CGdiplus::Instance();
    if (gdiplus.GetImageWidth != nullptr) {
        gdiplus.GetImageWidth(m_image, &width);
    }
    return width;
}

UINT CPanelImage::Height() const
{
    UINT height = 0;
    CGdiplus& gdiplus = CGdiplus::Instance();
    if (gdiplus.GetImageHeight != nullptr) {
        gdiplus.GetImageHeight(m_image, &height);
    }
    return height;
}

}  // namespace oldscan
