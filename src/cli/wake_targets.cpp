#include "cli/wake_targets.hpp"

namespace vorlan::cli {

WakeTargets ParseWakeTargets(const std::vector<std::string>& operands) {
    WakeTargets parsed;
    for (const std::string& operand : operands) {
        WakeTarget target{operand, HardwareAddress::FromText(operand), std::nullopt};
        if (target.hardware && target.hardware->group()) {
            parsed.error = "'" + operand + "' is a group address, which no network card answers to";
        } else if (!target.hardware && !(target.address = IpAddress::FromV4Text(operand))) {
            parsed.error = "bad hardware address or IPv4 address '" + operand + "'";
        }
        if (!parsed.error.empty()) {
            parsed.targets.clear();
            return parsed;
        }
        parsed.targets.push_back(std::move(target));
    }
    return parsed;
}

} // namespace vorlan::cli
