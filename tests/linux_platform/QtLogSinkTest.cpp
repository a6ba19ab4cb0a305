// Main thread.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#include "linux/qt/QtLogSink.h"
#include "runtime/Log.h"

using namespace ovara;

namespace {

std::vector<QString> said;

void keep(QtMsgType, const QMessageLogContext&, const QString& message) { said.push_back(message); }

}  // namespace

TEST(QtLogSink, NoOneLineFloodsTheLog) {
    said.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keep);
    {
        qt::QtLogSink sink;
        log::warning(log::Category::app, "short");
        log::warning(log::Category::app, std::string(1'000'000, 'x'));
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "short");
    EXPECT_LT(said[1].size(), 4200);
    EXPECT_TRUE(said[1].endsWith("… (1000000 bytes)")) << said[1].right(40).toStdString();
}
