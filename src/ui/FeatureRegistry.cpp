/*
 * Works out the order in which features are created, then creates them. The declared needs form a
 * graph that is walked depth first, and each feature joins the list after its providers. Both
 * listing the order and making the features start from that walk, so a bad declaration throws
 * before a feature's constructor runs.
 */
#include "FeatureRegistry.h"

#include "FeatureContext.h"

#include <cxxabi.h>

#include <cstdlib>

namespace velmo {

namespace {

std::string demangled(const char* mangled)
{
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // On failure the mangled name stands in. A successful result was allocated with malloc, hence
    // free below, which also accepts null.
    std::string readable = status == 0 && name ? name : mangled;
    std::free(name);
    return readable;
}

std::string readableName(const std::type_index& type)
{
    return demangled(type.name());
}

} // namespace

std::string readableName(const std::type_info& type)
{
    return demangled(type.name());
}

std::vector<size_t> FeatureRegistry::creationOrder() const
{
    // Who provides each type: a feature its own, and the interfaces it lists.
    std::map<std::type_index, size_t> providers;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        std::vector<std::type_index> provided = m_entries[i].provides;
        provided.push_back(m_entries[i].type);
        for (const std::type_index& type : provided) {
            // A type maps to one index only, so adding a feature twice, or listing its own type
            // under Provides, throws here as well.
            if (!providers.emplace(type, i).second)
                throw std::logic_error("two features provide " + readableName(type));
        }
    }

    // Depth first from each feature in the order added: a feature is made once all it needs
    // is, and otherwise keeps its place.
    enum class Mark { none, visiting, done };
    std::vector<Mark> marks(m_entries.size(), Mark::none);
    std::vector<size_t> order;
    // A feature marked visiting is still on the call stack, so meeting it again means a cycle. If
    // the first of two features needs the second, the result is {1, 0}.
    std::function<void(size_t)> visit = [&](size_t i) {
        if (marks[i] == Mark::done)
            return;
        if (marks[i] == Mark::visiting)
            throw std::logic_error("features that need each other: " + readableName(m_entries[i].type));
        marks[i] = Mark::visiting;
        for (const std::type_index& need : m_entries[i].needs) {
            const auto provider = providers.find(need);
            if (provider == providers.end())
                throw std::logic_error(readableName(m_entries[i].type) + " needs " + readableName(need)
                                       + ", which no feature provides");
            visit(provider->second);
        }
        marks[i] = Mark::done;
        order.push_back(i);
    };
    for (size_t i = 0; i < m_entries.size(); ++i)
        visit(i);
    return order;
}

std::vector<std::type_index> FeatureRegistry::order() const
{
    std::vector<std::type_index> types;
    for (size_t i : creationOrder())
        types.push_back(m_entries[i].type);
    return types;
}

std::vector<std::unique_ptr<Feature>> FeatureRegistry::make(const FeatureContext& context) const
{
    const std::vector<size_t> order = creationOrder();
    std::vector<std::unique_ptr<Feature>> features;
    features.reserve(order.size());
    // Each call enters the new feature in context.features, where later constructors look up what
    // they need, so this loop has to follow the computed order.
    for (size_t i : order)
        features.push_back(m_entries[i].make(context, context.features));
    return features;
}

} // namespace velmo
