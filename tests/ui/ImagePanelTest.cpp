// The image panel of dialog 109, with the "PNG" resources of this test
// (PanelImages.rc): pixels are read back from the panel while the dialog is
// open.
#include <gtest/gtest.h>

#include <vector>

#include "DialogTestSupport.h"
#include "TestImageIds.h"
#include "system/GdiplusLibrary.h"
#include "ui/Dialogs.h"
#include "ui/resource.h"

using namespace oldscan;
using namespace oldscan::test;
namespace driver = oldscan::dialogdriver;

namespace {

const COLORREF RED = RGB(255, 0, 0);
const COLORREF BLUE = RGB(0, 0, 255);

struct PanelSeen {
    bool painted = false;
    bool visible = false;
    bool imageLoaded = false;
    SIZE size = {};
    std::vector<COLORREF> pixels;  // at the probe points, in order
};

ErrorDialogContext ImageContext(UINT imageId, BOOL showImage)
{
    ErrorDialogContext context;
    context.hInstance = GetModuleHandleW(nullptr);
    context.bShowImage = showImage;
    context.nImageId = imageId;
    context.nTitleId = IDS_TITLE;
    return context;
}

// Shows dialog 109 and, once it is painted, reads the panel's pixels at the
// points (negative coordinates count from the panel's right or bottom edge).
PanelSeen ShowPanel(ErrorDialogContext& context, const std::vector<POINT>& probes)
{
    PanelSeen seen;
    driver::Answer answer = driver::Answer::Press(L"", IDCANCEL);
    answer.inspect = [&](HWND dialog) {
        HWND panel = GetDlgItem(dialog, IDC_ERROR_IMAGE);
        seen.painted = WaitUntilPainted(dialog, panel, 20000);
        seen.visible = IsWindowVisible(panel) != FALSE;
        seen.imageLoaded = context.pImage != nullptr;
        RECT rect = {};
        GetWindowRect(panel, &rect);
        seen.size = {rect.right - rect.left, rect.bottom - rect.top};
        HDC dc = GetDC(panel);
        for (POINT probe : probes) {
            const int x = probe.x < 0 ? seen.size.cx + probe.x : probe.x;
            const int y = probe.y < 0 ? seen.size.cy + probe.y : probe.y;
            seen.pixels.push_back(GetPixel(dc, x, y));
        }
        ReleaseDC(panel, dc);
    };
    RunAnswered([&] { return RunErrorDialog(context); }, answer);
    return seen;
}

class ImagePanel : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gdiplus.IsStarted()); }
    CGdiplusSession gdiplus;
};

}  // namespace

TEST_F(ImagePanel, DrawsASmallerImageUnscaledInTheTopLeftCorner)
{
    ErrorDialogContext context = ImageContext(IDP_PANEL_SMALL, TRUE);
    // Inside the 50 x 40 image; right of it; below it; the far corner.
    const std::vector<POINT> probes = {{1, 1}, {48, 38}, {25, 20}, {53, 5}, {5, 43}, {-3, -3}};
    PanelSeen seen = ShowPanel(context, probes);
    ASSERT_TRUE(seen.painted);
    ASSERT_TRUE(seen.visible);
    EXPECT_TRUE(seen.imageLoaded);
    // The panel is 87 x 73 dialog units, larger than the image both ways.
    ASSERT_GT(seen.size.cx, 55);
    ASSERT_GT(seen.size.cy, 45);
    ASSERT_EQ(seen.pixels.size(), probes.size());
    EXPECT_EQ(seen.pixels[0], RED);
    EXPECT_EQ(seen.pixels[1], RED);
    EXPECT_EQ(seen.pixels[2], RED);
    EXPECT_NE(seen.pixels[3], RED);
    EXPECT_NE(seen.pixels[4], RED);
    EXPECT_NE(seen.pixels[5], RED);
    EXPECT_EQ(context.pImage, nullptr) << "the image outlived the dialog";
}

TEST_F(ImagePanel, SqueezesAWiderImageToExactlyThePanel)
{
    ErrorDialogContext context = ImageContext(IDP_PANEL_WIDE, TRUE);
    // The image is 300 x 40, red left half and blue right half: wider than the
    // panel but not as high. Squeezed to the panel in both directions, red
    // fills the left half down to the bottom and blue the right half.
    const std::vector<POINT> probes = {{2, 2}, {2, -3}, {-3, 2}, {-3, -3}};
    PanelSeen seen = ShowPanel(context, probes);
    ASSERT_TRUE(seen.painted);
    ASSERT_TRUE(seen.imageLoaded);
    ASSERT_LT(seen.size.cx, 300);
    ASSERT_GT(seen.size.cy, 40);
    ASSERT_EQ(seen.pixels.size(), probes.size());
    EXPECT_EQ(seen.pixels[0], RED);
    EXPECT_EQ(seen.pixels[1], RED);
    EXPECT_EQ(seen.pixels[2], BLUE);
    EXPECT_EQ(seen.pixels[3], BLUE);

    // Just either side of the middle.
    ErrorDialogContext again = ImageContext(IDP_PANEL_WIDE, TRUE);
    const LONG middle = seen.size.cx / 2;
    PanelSeen halves = ShowPanel(again, {{middle - 4, seen.size.cy / 2}, {middle + 4, seen.size.cy / 2}});
    ASSERT_EQ(halves.pixels.size(), 2u);
    EXPECT_EQ(halves.pixels[0], RED);
    EXPECT_EQ(halves.pixels[1], BLUE);
}

TEST_F(ImagePanel, NeverErasesItsBackground)
{
    // A colour that neither the image nor any background brush has is put
    // on the panel; then the panel is asked to erase, directly and through
    // a repaint that asks for erasing. Only the image may paint over it.
    const COLORREF MARK = RGB(255, 0, 255);
    ErrorDialogContext context = ImageContext(IDP_PANEL_SMALL, TRUE);
    bool painted = false;
    LRESULT erased = 0;
    std::vector<COLORREF> afterErase;
    std::vector<COLORREF> afterRepaint;
    const std::vector<POINT> probes = {{25, 20}, {-3, -3}, {53, 5}};  // inside the image, outside it
    driver::Answer answer = driver::Answer::Press(L"", IDCANCEL);
    answer.inspect = [&](HWND dialog) {
        HWND panel = GetDlgItem(dialog, IDC_ERROR_IMAGE);
        RECT rect = {};
        GetClientRect(panel, &rect);
        const auto read = [&](HDC dc) {
            std::vector<COLORREF> pixels;
            for (POINT probe : probes) {
                pixels.push_back(GetPixel(dc, probe.x < 0 ? rect.right + probe.x : probe.x,
                                          probe.y < 0 ? rect.bottom + probe.y : probe.y));
            }
            return pixels;
        };
        painted = WaitUntilPainted(dialog, panel, 20000);
        HDC dc = GetDC(panel);
        HBRUSH mark = CreateSolidBrush(MARK);
        FillRect(dc, &rect, mark);
        erased = SendMessageW(panel, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        afterErase = read(dc);
        FillRect(dc, &rect, mark);
        ReleaseDC(panel, dc);
        DeleteObject(mark);
        InvalidateRect(panel, nullptr, TRUE);
        painted = painted && WaitUntilPainted(dialog, panel, 20000);
        dc = GetDC(panel);
        afterRepaint = read(dc);
        ReleaseDC(panel, dc);
    };
    RunAnswered([&] { return RunErrorDialog(context); }, answer);
    ASSERT_TRUE(painted);
    EXPECT_EQ(erased, 1);
    EXPECT_EQ(afterErase, std::vector<COLORREF>(probes.size(), MARK));
    EXPECT_EQ(afterRepaint, (std::vector<COLORREF>{RED, MARK, MARK}));
}

TEST_F(ImagePanel, HiddenPanelNeverLoadsItsImage)
{
    // As the program uses dialog 109: panel hidden. Even with an image id that
    // exists, nothing is looked up.
    ErrorDialogContext context = ImageContext(IDP_PANEL_SMALL, FALSE);
    context.bCodesMissing = TRUE;
    PanelSeen seen = ShowPanel(context, {});
    ASSERT_TRUE(seen.painted);
    EXPECT_FALSE(seen.visible);
    EXPECT_FALSE(seen.imageLoaded);
}

TEST_F(ImagePanel, MissingOrUndecodableImageLeavesThePanelEmpty)
{
    // No "PNG" resource of that id; a "PNG" resource that is not an image.
    for (UINT imageId : {999u, static_cast<UINT>(IDP_PANEL_BROKEN)}) {
        ErrorDialogContext context = ImageContext(imageId, TRUE);
        PanelSeen seen = ShowPanel(context, {{1, 1}});
        ASSERT_TRUE(seen.painted) << "image " << imageId;
        EXPECT_TRUE(seen.visible);
        EXPECT_FALSE(seen.imageLoaded);
    }
}

TEST(PanelImage, DecodesThePngResourceAtItsSize)
{
    CGdiplusSession gdiplus;
    ASSERT_TRUE(gdiplus.IsStarted());
    const struct {
        UINT id;
        UINT width, height;
    } cases[] = {{IDP_PANEL_SMALL, 50, 40}, {IDP_PANEL_WIDE, 300, 40}};
    for (const auto& c : cases) {
        std::unique_ptr<CPanelImage> image = CPanelImage::FromPngResource(GetModuleHandleW(nullptr), c.id);
        ASSERT_TRUE(image) << "image " << c.id;
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
    }
    EXPECT_FALSE(CPanelImage::FromPngResource(GetModuleHandleW(nullptr), 999));
    EXPECT_FALSE(CPanelImage::FromPngResource(GetModuleHandleW(nullptr), IDP_PANEL_BROKEN));
}
