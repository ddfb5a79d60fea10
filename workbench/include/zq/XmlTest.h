// Test formats: XML test factories that plug-ins register, and the
// environment whose variables test texts may refer to as ${NAME}.
#pragma once
#include <QDomElement>
#include <QList>
#include <QMap>

#include "zq/Task.h"

namespace Zq {

class GTestEnvironment {
public:
    QString getVar(const QString &name) const { return vars.value(name); }
    void setVar(const QString &name, const QString &v) { vars[name] = v; }
    const QMap<QString, QString> &getVars() const { return vars; }

private:
    QMap<QString, QString> vars;
};

class GTest : public Task {
    Q_OBJECT
public:
    GTest(const QString &name, GTest *cp, GTestEnvironment *env, TaskFlags flags, const QList<GTest *> &subtasks = {});
    GTestEnvironment *getEnv() const { return env; }

protected:
    GTestEnvironment *env;
};

class XmlTest : public GTest {
    Q_OBJECT
public:
    using GTest::GTest;
    // Sets the error "Mandatory attribute not set: %1" and returns false when missing.
    bool checkNecessaryAttributeExistence(const QDomElement &element, const QString &attribute);
};

class XMLTestFactory {
public:
    explicit XMLTestFactory(const QString &tagName) : tagName(tagName) {}
    virtual ~XMLTestFactory() = default;
    virtual GTest *createTest(class XMLTestFormat *tf, const QString &testName, GTest *cp, GTestEnvironment *env,
                              const QList<GTest *> &subtasks, const QDomElement &el) = 0;
    const QString &getTagName() const { return tagName; }

private:
    QString tagName;
};

class GTestFormat {
public:
    explicit GTestFormat(const QString &id) : id(id) {}
    virtual ~GTestFormat() = default;
    const QString &getFormatId() const { return id; }

private:
    QString id;
};

class XMLTestFormat : public GTestFormat {
public:
    XMLTestFormat() : GTestFormat("XML") {}
    ~XMLTestFormat() override;
    // Owns the factory when true is returned.
    bool registerTestFactory(XMLTestFactory *tf);
    bool unregisterTestFactory(XMLTestFactory *tf);
    XMLTestFactory *getFactory(const QString &tagName) const { return factories.value(tagName); }
    // Builds the test of one element, or null with the error text.
    GTest *createTest(const QDomElement &el, GTestEnvironment *env, QString &error);

private:
    QMap<QString, XMLTestFactory *> factories;
};

class GTestFormatRegistry {
public:
    GTestFormatRegistry();
    ~GTestFormatRegistry();
    GTestFormat *findFormat(const QString &id) const;

private:
    QList<GTestFormat *> formats;
};

class XMLTestUtils {
public:
    // Replaces each ${NAME} by the environment's value.
    static void replacePrefix(const GTestEnvironment *env, QString &text);
};

}  // namespace Zq
