/*
 * Checks that a FeatureRegistry makes features in an order that satisfies their needs, and that it
 * refuses a list it cannot order. Small features write their names into the shared vector made
 * from their constructors, so the order of construction can be read back after make(). The fixture
 * supplies the FeatureContext that make() hands to the constructors, and its Features member is
 * where finished features are looked up afterwards. The last test asks for the order of the
 * application's real list without making any of it.
 */
#include "FakeApplicationControl.h"
#include "FakeViewContext.h"

#include "app/AppFeatures.h"
#include "calendar/views/CalendarFeature.h"
#include "clipboard/views/ClipboardFeature.h"
#include "cloud/views/CloudFeature.h"
#include "guide/views/GuideFeature.h"
#include "notch/views/NotchFeature.h"
#include "notes/views/NotesFeature.h"
#include "publishing/views/PublishingFeature.h"
#include "recording/views/RecordingFeature.h"
#include "settings/views/SettingsFeature.h"
#include "studio/views/StudioFeature.h"
#include "ui/FeatureContext.h"
#include "ui/FeatureRegistry.h"
#include "workspace/views/WorkspaceFeature.h"

#include <gtest/gtest.h>

#include <string>

// Named, not anonymous: the test programs compile their files in batches.
namespace velmo::test::registry {

// What the small features below saw: the order they were made in, and whom they found.
std::vector<std::string> made;

class Account {
public:
    virtual ~Account() = default;
    virtual QString email() const = 0;
};

// Empty launch and shutdown leave construction as the one thing these features show.
struct Quiet : Feature {
    void launch(bool) override {}
    void shutdown() override {}
};

// Provides lets the registry match this feature to a need for Account, and lets Features find it
// under that type. Cloud has two bases, so its Account pointer need not hold the same address as
// its Feature pointer; the lookup test casts before it compares.
struct Cloud final : Quiet, Account {
    using Provides = FeatureTypes<Account>;
    explicit Cloud(const FeatureContext&) { made.push_back("Cloud"); }
    QString email() const override { return QStringLiteral("a@example.com"); }
};

// Needs the account by its interface, and finds it while it is made.
struct Recording final : Quiet {
    using Needs = FeatureTypes<Account>;
    // The account is fetched during construction, so Cloud must be made and findable by then;
    // get() throws std::logic_error for a type that is absent. Writing the email into made shows
    // which account was found.
    explicit Recording(const FeatureContext& context)
    {
        made.push_back("Recording with " + context.features.get<Account>().email().toStdString());
    }
};

// Takes what it needs as a constructor argument, named where it is added.
struct Studio final : Quiet {
    // There is no Needs list here: the argument alone puts Studio after Recording.
    Studio(const FeatureContext&, Recording&) { made.push_back("Studio"); }
};

struct Plain final : Quiet {
    explicit Plain(const FeatureContext&) { made.push_back("Plain"); }
};

// Declared ahead because Egg names Chicken in its Needs before Chicken is defined. The two needs
// close a circle, so neither can come first.
struct Chicken;
struct Egg final : Quiet {
    using Needs = FeatureTypes<Chicken>;
    explicit Egg(const FeatureContext&) {}
};
struct Chicken final : Quiet {
    using Needs = FeatureTypes<Egg>;
    explicit Chicken(const FeatureContext&) {}
};

} // namespace velmo::test::registry

namespace velmo::test {

using namespace registry;

namespace {

class FeatureRegistryTest : public ViewContextFixture {
protected:
    // The vector made outlives a single test, so names left by an earlier one are cleared first.
    // makeViews() comes before the context, which is built from the shell's pages, navigation and
    // other parts.
    void SetUp() override
    {
        made.clear();
        makeViews();
        context = std::make_unique<FeatureContext>(FeatureContext{.store = *store,
                                                                  .scheduler = scheduler,
                                                                  .pages = shell->pages,
                                                                  .navigation = shell->navigation,
                                                                  .editing = shell->editing,
                                                                  .messages = shell->messages,
                                                                  .application = application,
                                                                  .views = shell->views,
                                                                  .makers = makers,
                                                                  .features = features});
    }

    FakeApplicationControl application;
    ControllerMakers makers;
    Features features;
    // Declared last and so destroyed first, before the application, makers and features it was
    // built from.
    std::unique_ptr<FeatureContext> context;
};

} // namespace

TEST_F(FeatureRegistryTest, EachFeatureIsMadeAfterWhatItNeedsAndOtherwiseInTheOrderAdded)
{
    // Studio is added second but waits for Recording, which waits for an Account, which Cloud
    // provides. Plain needs nothing and stays first, so the four come out as Plain, Cloud,
    // Recording, Studio.
    FeatureRegistry registry;
    registry.add<Plain>();
    registry.add<Studio, Recording>();
    registry.add<Recording>();
    registry.add<Cloud>();
    // This local list hides the fixture's member of the same name, hence this->features below. The
    // list owns the features; the lookups yield plain pointers to them.
    const std::vector<std::unique_ptr<Feature>> features = registry.make(*context);

    EXPECT_EQ(made, (std::vector<std::string>{"Plain", "Cloud", "Recording with a@example.com", "Studio"}));
    // Stops here on a wrong size, since the checks below index up to 3.
    ASSERT_EQ(features.size(), 4u);
    // The list the shell launches in, and shuts down in reverse.
    EXPECT_EQ(features[1].get(), this->features.find<Cloud>());
    EXPECT_EQ(features[3].get(), this->features.find<Studio>());
    // Found by type, and by the interface a feature provides.
    EXPECT_EQ(this->features.find<Account>(), static_cast<Account*>(this->features.find<Cloud>()));
    EXPECT_EQ(registry.order(),
              (std::vector<std::type_index>{typeid(Plain), typeid(Cloud), typeid(Recording), typeid(Studio)}));
}

// Plain has no needs and is added first in each case, so a registry that checked while it built
// would already have made it. An empty made therefore shows that the whole list is checked before
// the first constructor runs.
TEST_F(FeatureRegistryTest, AMissingNeedOrFeaturesThatNeedEachOtherAreRefusedBeforeAnythingIsMade)
{
    struct Case {
        const char* name;
        std::function<void(FeatureRegistry&)> add;
        // A part of the expected text is enough, as it is searched for within what().
        const char* message;
    };
    const Case cases[] = {
        {"nobody provides the account",
         [](FeatureRegistry& r) {
             r.add<Plain>();
             r.add<Recording>();
         },
         "velmo::test::registry::Recording needs velmo::test::registry::Account, which no "
         "feature provides"},
        {"a constructor's argument nobody provides",
         [](FeatureRegistry& r) {
             r.add<Plain>();
             r.add<Studio, Recording>();
         },
         "needs velmo::test::registry::Recording"},
        {"a cycle",
         [](FeatureRegistry& r) {
             r.add<Plain>();
             r.add<Egg>();
             r.add<Chicken>();
         },
         "features that need each other"},
        {"added twice",
         [](FeatureRegistry& r) {
             r.add<Plain>();
             r.add<Plain>();
         },
         "two features provide velmo::test::registry::Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        FeatureRegistry registry;
        // Adding happens outside the try, so the refusal has to come from make(): an exception
        // from add() would leave the loop and fail the test.
        c.add(registry);
        try {
            registry.make(*context);
            ADD_FAILURE() << "made";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_TRUE(made.empty());
    }
    // The four refused lists left no account in the Features they shared. For an absent type get()
    // throws, while find() returns nullptr.
    EXPECT_THROW(features.get<Account>(), std::logic_error);
    EXPECT_EQ(features.find<Account>(), nullptr);
}

// Velmo's own list: every need is met, and the launch order is the order the features are
// listed in, the recording after the cloud it sends takes to.
TEST(AppFeaturesTest, LaunchOrderIsTheListedOrder)
{
    // order() works from what was added, with no context and no make(), so none of the real
    // features is constructed here.
    FeatureRegistry registry;
    addAppFeatures(registry);
    EXPECT_EQ(registry.order(),
              (std::vector<std::type_index>{typeid(CloudFeature), typeid(CalendarFeature), typeid(ClipboardFeature),
                                            typeid(WorkspaceFeature), typeid(NotesFeature), typeid(RecordingFeature),
                                            typeid(StudioFeature),
                                            typeid(PublishingFeature), typeid(GuideFeature), typeid(SettingsFeature),
                                            typeid(NotchFeature)}));
}

} // namespace velmo::test
