/*
 * Checks that UpdaterViewModel builds its updater through the injected factory and starts it with
 * the model's delegate proxy. It also checks that each finished update cycle reaches the proxy's
 * hook, whether or not the cycle carried an error.
 */
#include <gtest/gtest.h>

#include "app/UpdaterViewModel.h"
#include "fakes/FakeUpdater.h"

using namespace ovara;
using ovara::fakes::FakeUpdaterFactory;

namespace {

TEST(UpdaterViewModel, StartsTheUpdaterWithTheProxyAsDelegate) {
    FakeUpdaterFactory factory;
    UpdaterViewModel model(factory.factory());
    ASSERT_NE(factory.made, nullptr);
    EXPECT_TRUE(factory.made->started);
    EXPECT_EQ(factory.made->delegate, &model.delegateProxy());
    EXPECT_EQ(&model.updaterController(), factory.made);
}

TEST(UpdaterViewModel, CycleFinishedCallsTheHookWhateverTheOutcome) {
    FakeUpdaterFactory factory;
    UpdaterViewModel model(factory.factory());
    factory.made->finishCycle();  // no hook yet: nothing happens

    int finished = 0;
    model.delegateProxy().onUpdateCycleFinished = [&] { ++finished; };
    model.updaterController().checkForUpdates();
    // checkForUpdates() disables further checks while a cycle runs; the finish below carries an
    // error yet still re-enables them.
    EXPECT_FALSE(model.updaterController().canCheckForUpdates());
    factory.made->finishCycle(Error{"Updater", 2, "The feed could not be read."});
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(model.updaterController().canCheckForUpdates());
    factory.made->finishCycle();
    EXPECT_EQ(finished, 2);
}

}  // namespace
