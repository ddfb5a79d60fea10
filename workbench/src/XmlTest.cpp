/*
 * Turns XML elements into test objects. XMLTestFormat keeps a table from tag name to factory;
 * createTest looks up the element's tag and has that factory build the test, so a factory must be
 * registered before its tag is met. Failures come back as a null pointer with a message in the
 * error argument. GTestFormatRegistry owns the formats, and a format owns its registered
 * factories.
 */
#include "zq/XmlTest.h"

#include <QRegularExpression>

namespace Zq {

GTest::GTest(const QString &name, GTest *cp, GTestEnvironment *env, TaskFlags flags, const QList<GTest *> &subtasks)
    : Task(name, flags), env(env) {
    Q_UNUSED(cp);
    for (GTest *t : subtasks) {
        addSubTask(t);
    }
}

bool XmlTest::checkNecessaryAttributeExistence(const QDomElement &element, const QString &attribute) {
    if (!element.hasAttribute(attribute)) {
        stateInfo.setError(QString("Mandatory attribute not set: %1").arg(attribute));
        return false;
    }
    return true;
}

XMLTestFormat::~XMLTestFormat() { qDeleteAll(factories); }

// A refused factory is not stored, so it stays with the caller; an accepted one is deleted with
// the format.
bool XMLTestFormat::registerTestFactory(XMLTestFactory *tf) {
    if (tf == nullptr || factories.contains(tf->getTagName())) {
        return false;
    }
    factories.insert(tf->getTagName(), tf);
    return true;
}

bool XMLTestFormat::unregisterTestFactory(XMLTestFactory *tf) {
    // The pointer is compared too, so another factory with the same tag can't remove the
    // registered one. Removal deletes nothing: the caller owns tf again.
    if (tf == nullptr || factories.value(tf->getTagName()) != tf) {
        return false;
    }
    factories.remove(tf->getTagName());
    return true;
}

GTest *XMLTestFormat::createTest(const QDomElement &el, GTestEnvironment *env, QString &error) {
    XMLTestFactory *f = factories.value(el.tagName());
    if (f == nullptr) {
        error = QString("XMLTestFactory not found '%1'").arg(el.tagName());
        return nullptr;
    }
    GTest *t = f->createTest(this, el.tagName(), nullptr, env, {}, el);
    if (t == nullptr) {
        error = QString("Test not created '%1'").arg(el.tagName());
    }
    return t;
}

GTestFormatRegistry::GTestFormatRegistry() { formats << new XMLTestFormat(); }

GTestFormatRegistry::~GTestFormatRegistry() { qDeleteAll(formats); }

GTestFormat *GTestFormatRegistry::findFormat(const QString &id) const {
    for (GTestFormat *f : formats) {
        if (f->getFormatId() == id) {
            return f;
        }
    }
    return nullptr;
}

// Works in one pass, so a value that itself holds ${B} is not expanded again. With A set to "d",
// "${A}/x" becomes "d/x"; a null env puts nothing in its place.
void XMLTestUtils::replacePrefix(const GTestEnvironment *env, QString &text) {
    static const QRegularExpression var("\\$\\{([A-Za-z0-9_]+)\\}");
    QString out;
    int last = 0;
    auto it = var.globalMatch(text);
    while (it.hasNext()) {
        auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += env ? env->getVar(m.captured(1)) : QString();
        last = m.capturedEnd();
    }
    out += text.mid(last);
    text = out;
}

}  // namespace Zq
