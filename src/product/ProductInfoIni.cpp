#include "product/ProductInfoIni.h"

namespace oldscan {

BOOL CProductInfoIni::Load()
{
    return 0;
}

}  // namespace oldscan
