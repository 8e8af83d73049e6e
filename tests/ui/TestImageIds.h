// "PNG" resources of the image-panel tests (PanelImages.rc).
#pragma once

#define IDP_PANEL_SMALL 201  // 50 x 40, red: smaller than the panel
#define IDP_PANEL_WIDE 202   // 300 x 40, left half red, right half blue: wider than the panel only
#define IDP_PANEL_BROKEN 203 // text, not an image
