#pragma once

#include "common/Feature.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace velmo {

struct FeatureContext;

// A list of types: the features a feature needs made before it
// (`using Needs = FeatureTypes<CloudFeature>;`), or the interfaces it implements for other
// features to find (`using Provides = FeatureTypes<CloudAccountViews>;`).
template <class... T>
struct FeatureTypes {};

// A type's name as its source spells it, for the messages of programming errors.
std::string readableName(const std::type_info& type);

// The features made so far, found by their own type or by an interface one of them provides.
// A feature keeps `context.features` and asks it when it needs another: at construction for
// what it declared it needs, later (a page being built, a click) for anything else.
class Features {
public:
    // The feature of type T, or the one providing the interface T; null when none was made.
    template <class T>
    T* find() const
    {
        const auto found = m_entries.find(std::type_index(typeid(T)));
        return found == m_entries.end() ? nullptr : std::any_cast<T*>(found->second);
    }
    // The same, for a feature that must be there: its absence is a programming error.
    template <class T>
    T& get() const
    {
        if (T* feature = find<T>())
            return *feature;
        throw std::logic_error("no feature provides " + readableName(typeid(T)));
    }

private:
    friend class FeatureRegistry;
    std::map<std::type_index, std::any> m_entries;
};

// The subsystems the shell is made of, each added once by its type. make() creates each after
// the features it needs and otherwise in the order they were added, which is also the order
// they launch in (they shut down in the reverse order). A need nobody provides and features
// that need each other are programming errors: make() refuses them before making anything.
class FeatureRegistry {
public:
    // Adds the feature T, made as `T(context)`, or as `T(context, Extra&...)` when it takes the
    // features it needs as arguments. It needs what T::Needs lists and the `Extra` types.
    template <class T, class... Extra>
    void add()
    {
        Entry entry;
        entry.type = std::type_index(typeid(T));
        collect(entry.provides, static_cast<ProvidesOf<T>*>(nullptr));
        collect(entry.needs, static_cast<NeedsOf<T>*>(nullptr));
        (entry.needs.push_back(std::type_index(typeid(Extra))), ...);
        entry.make = [](const FeatureContext& context, Features& features) -> std::unique_ptr<Feature> {
            std::unique_ptr<T> feature;
            if constexpr (sizeof...(Extra) > 0 && std::is_constructible_v<T, const FeatureContext&, Extra&...>)
                feature = std::make_unique<T>(context, features.get<Extra>()...);
            else
                feature = std::make_unique<T>(context);
            T* made = feature.get();
            features.m_entries[std::type_index(typeid(T))] = made;
            registerProvided(features, made, static_cast<ProvidesOf<T>*>(nullptr));
            return feature;
        };
        m_entries.push_back(std::move(entry));
    }

    // The order make() creates the features in, by their types, without making any. Throws
    // std::logic_error as make() does.
    std::vector<std::type_index> order() const;

    // Makes every feature added, in order, each finding the others through
    // `context.features`. Throws std::logic_error for a need nobody provides or a cycle.
    std::vector<std::unique_ptr<Feature>> make(const FeatureContext& context) const;

private:
    struct Entry {
        std::type_index type = std::type_index(typeid(void));
        std::vector<std::type_index> needs;
        std::vector<std::type_index> provides;
        std::function<std::unique_ptr<Feature>(const FeatureContext&, Features&)> make;
    };

    // What T lists as its Needs and Provides; nothing when it lists none.
    template <class T>
    static auto needsOf(int) -> typename T::Needs;
    template <class T>
    static auto needsOf(...) -> FeatureTypes<>;
    template <class T>
    static auto providesOf(int) -> typename T::Provides;
    template <class T>
    static auto providesOf(...) -> FeatureTypes<>;
    template <class T>
    using NeedsOf = decltype(needsOf<T>(0));
    template <class T>
    using ProvidesOf = decltype(providesOf<T>(0));

    template <class... Listed>
    static void collect([[maybe_unused]] std::vector<std::type_index>& into, FeatureTypes<Listed...>*)
    {
        (into.push_back(std::type_index(typeid(Listed))), ...);
    }
    template <class T, class... Interfaces>
    static void registerProvided([[maybe_unused]] Features& features, [[maybe_unused]] T* feature,
                                 FeatureTypes<Interfaces...>*)
    {
        static_assert((std::is_base_of_v<Interfaces, T> && ...), "a feature provides only interfaces it implements");
        ((features.m_entries[std::type_index(typeid(Interfaces))] = static_cast<Interfaces*>(feature)), ...);
    }

    // The entries' indices in creation order.
    std::vector<size_t> creationOrder() const;

    std::vector<Entry> m_entries;
};

} // namespace velmo
