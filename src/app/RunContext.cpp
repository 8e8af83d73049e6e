#include "app/RunContext.h"

#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"

namespace oldscan {

CRunContext::~CRunContext()
{
    // The installed products go first, then the package description.
    delete m_pProductReg;
    m_pProductReg = nullptr;
    delete m_pProductIni;
    m_pProductIni = nullptr;
}

}  // namespace oldscan
