#include "app/RunFlow.h"

#include "app/RunContext.h"

namespace oldscan {

// Placeholder until the product model lands: nothing is classified yet.
int InitProductInfo(CRunContext*)
{
    return 0;
}

void DispatchUpdate(CRunContext*)
{
}

}  // namespace oldscan
