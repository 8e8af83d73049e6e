// The effects a run goes through, chosen once at start-up: the real ones, or
// for a plan (option P) the plan's, which hold every change back and log it
// as "would ...", over an overlay of the registry and the files so that each
// step sees what the earlier ones did. Installed into every layer that owns
// an effect (system/: registry, files and shell, processes, waits; uninstall/: the
// updater's library; ui/: dialogs) for the object's lifetime, and the log
// prefix "Plan: " with them. No step asks which set it has.
#pragma once

#include <memory>

namespace oldscan {

class CRunEffects {
public:
    explicit CRunEffects(bool plan);
    ~CRunEffects();
    CRunEffects(const CRunEffects&) = delete;
    CRunEffects& operator=(const CRunEffects&) = delete;

private:
    struct PlanSet;
    std::unique_ptr<PlanSet> m_plan;
};

}  // namespace oldscan
