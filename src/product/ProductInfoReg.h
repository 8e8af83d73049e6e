// Placeholder: the installed products arrive with the product model.
#pragma once

namespace oldscan {

class CProductInfoReg {
public:
    virtual ~CProductInfoReg() = default;
};

}  // namespace oldscan
