// The XML test "clark-compare-database-metafiles": compares the six
// metafiles of two CLARK database folders line by line, with each side's
// path prefixes replaced by one placeholder first. createTestFactories
// returns new factories that the caller owns.
#pragma once
#include <QDomElement>
#include <QStringList>

#include <zq/XmlTest.h>

namespace Zq {

class GTest_CompareClarkDatabaseMetafiles : public XmlTest {
    Q_OBJECT
public:
    class GTest_CompareClarkDatabaseMetafilesFactory : public XMLTestFactory {
    public:
        GTest_CompareClarkDatabaseMetafilesFactory() : XMLTestFactory("clark-compare-database-metafiles") {}
        GTest *createTest(XMLTestFormat *tf, const QString &testName, GTest *cp, GTestEnvironment *env,
                          const QList<GTest *> &subtasks, const QDomElement &el) override {
            return new GTest_CompareClarkDatabaseMetafiles(tf, testName, cp, env, subtasks, el);
        }
    };

    GTest_CompareClarkDatabaseMetafiles(XMLTestFormat *tf, const QString &testName, GTest *cp, GTestEnvironment *env,
                                        const QList<GTest *> &subtasks, const QDomElement &el);

    ReportResult report() override;

    static inline const QString DATABASE1 = "database1";
    static inline const QString DATABASE2 = "database2";
    static inline const QString DATABASE1_PREFIXES = "database1-prefixes";
    static inline const QString DATABASE2_PREFIXES = "database2-prefixes";
    static inline const QString PREFIXES_SEPARATOR = ";";
    static inline const QString DATABASE_PREFIX_PLACEHOLDER = "!@#$%^&*()";
    static const QStringList DATABASE_METAFILES;

private:
    void init(XMLTestFormat *tf, const QDomElement &el);
    void compareMetafiles(const QString &name);

    QString database1Url;
    QString database2Url;
    QStringList database1Prefixes;
    QStringList database2Prefixes;
};

class ClarkTests {
public:
    static QList<XMLTestFactory *> createTestFactories();
};

}  // namespace Zq
