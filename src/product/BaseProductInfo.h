// Common base of the package description and the installed products.
#pragma once

#include <windows.h>

namespace oldscan {

class CBaseProductInfo {
public:
    // 1 on success, 0 on failure.
    virtual BOOL Load() = 0;

protected:
    CBaseProductInfo() = default;
    // Not virtual: each object is held and deleted through a pointer of its own class.
    ~CBaseProductInfo() = default;
    CBaseProductInfo(const CBaseProductInfo&) = default;
    CBaseProductInfo& operator=(const CBaseProductInfo&) = default;
};

}  // namespace oldscan
