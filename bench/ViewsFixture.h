#pragma once

#include "store/AppStore.h"

#include "FakeViewContext.h"

namespace velmo::bench {

// The test fixture's views and store, opened for a benchmark that builds pages by hand.
class ViewsFixture : public test::ViewContextFixture {
public:
    void TestBody() override {}
    using test::ViewContextFixture::makeViews;
    using test::ViewContextFixture::onboard;
    AppStore& appStore() { return *store; }
    test::FakeViewContext& views() { return *shell; }
    void tearDown() { TearDown(); }
};

} // namespace velmo::bench
