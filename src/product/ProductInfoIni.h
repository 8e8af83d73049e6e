// Placeholder: the package description (setup.ini) arrives with the product model.
#pragma once

namespace oldscan {

class CProductInfoIni {
public:
    virtual ~CProductInfoIni() = default;
};

}  // namespace oldscan
