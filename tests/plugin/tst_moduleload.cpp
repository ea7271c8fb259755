// The module loaded from its staged file by a host that knows only the exported names and the
// factory's method names.

#include "kvesktestenv.h"
#include "stagedmodule.h"

#include "orvlite/kapptranslators.h"

#include <QMetaMethod>
#include <QtTest>

// Loads the module once in initTestCase and runs create and delete against that one copy, judging
// the result by the factory property on the application, its child objects and the factory's
// meta-object. Qt Test calls cleanup after a failed test too, so a test that stops halfway leaves
// no factory to the next one.
class tst_ModuleLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void deleteWithoutCreateDoesNothing();
    void secondCreateKeepsTheFirstFactory();
    void deleteRemovesProperty();
    void metaObjectListsTheHostInterface();
    void publishedWithoutTranslator();
    void createAfterDeleteMakesAFreshFactory();

private:
    int factoriesOfApplication() const;

    StagedModule m_module;
};

void tst_ModuleLoad::initTestCase()
{
    QVERIFY2(m_module.load(), qPrintable(m_module.errorString()));
}

void tst_ModuleLoad::cleanup()
{
    // Several tests have already deleted their factory here, so this relies on a repeated delete
    // being harmless.
    m_module.destroy();
    KveskTestEnv::resetStores();
}

int tst_ModuleLoad::factoriesOfApplication() const
{
    // The factory is recognised by its class name among the application's direct children, so a
    // spare one that was never published as the property is counted too.
    int count = 0;
    for (QObject* child : QCoreApplication::instance()->children()) {
        if (qstrcmp(child->metaObject()->className(), "KLoadingTipsWidgetFactory") == 0)
            ++count;
    }
    return count;
}

void tst_ModuleLoad::deleteWithoutCreateDoesNothing()
{
    m_module.destroy();
    QVERIFY(!QCoreApplication::instance()->dynamicPropertyNames().contains(
        "__KloadingTipsWidgetFactory__"));
    QCOMPARE(factoriesOfApplication(), 0);
}

void tst_ModuleLoad::secondCreateKeepsTheFirstFactory()
{
    m_module.create();
    QObject* first = StagedModule::factory();
    QVERIFY(first);
    m_module.create();
    QCOMPARE(StagedModule::factory(), first);
    // Equal pointers alone would miss a second factory that was built but not published; the count
    // shows it.
    QCOMPARE(factoriesOfApplication(), 1);
    QCOMPARE(first->parent(), QCoreApplication::instance());
}

void tst_ModuleLoad::deleteRemovesProperty()
{
    m_module.create();
    // QPointer turns null when its object is destroyed, so the check after destroy shows that the
    // factory is gone by then, not merely unpublished.
    QPointer<QObject> factory = StagedModule::factory();
    QVERIFY(factory);
    m_module.destroy();
    QVERIFY(factory.isNull());
    QVERIFY(!QCoreApplication::instance()->dynamicPropertyNames().contains(
        "__KloadingTipsWidgetFactory__"));
    QVERIFY(!QCoreApplication::instance()->property("__KloadingTipsWidgetFactory__").isValid());
}

void tst_ModuleLoad::metaObjectListsTheHostInterface()
{
    m_module.create();
    const QObject* factory = StagedModule::factory();
    QVERIFY(factory);
    const QMetaObject* meta = factory->metaObject();
    QCOMPARE(meta->className(), "KLoadingTipsWidgetFactory");

    struct Method
    {
        QMetaMethod::MethodType type;
        const char* signature;
    };
    // Order matters: entry i is compared with the factory's own method i, after the inherited
    // QObject methods that methodOffset skips. A default argument would also fail the count,
    // because moc lists a shortened signature as an extra method.
    const Method expected[] = {
        {QMetaMethod::Signal, "sigPluginDataReady()"},
        {QMetaMethod::Method, "createTipsWidget(QWidget*,QString)"},
        {QMetaMethod::Method, "setTipsWidgetVisible(QWidget*,bool)"},
        {QMetaMethod::Method, "ensurePluginWidget(QWidget*,QString,bool)"},
        {QMetaMethod::Method, "ensureStopCarousel(QWidget*)"},
        {QMetaMethod::Method, "initConfigure()"},
    };
    QCOMPARE(meta->methodCount() - meta->methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.methodType(), expected[i].type);
        QCOMPARE(method.access(), QMetaMethod::Public);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
    }
    QCOMPARE(meta->indexOfMethod("initConfigure()") - meta->methodOffset(), 5);
}

void tst_ModuleLoad::publishedWithoutTranslator()
{
    auto* app = KCoreApplication::instance();
    app->setTranslator(nullptr);
    m_module.create();
    QVERIFY(StagedModule::factory());
    m_module.destroy();
    QVERIFY(!StagedModule::factory());
    // The application object is shared with the test that follows, so it gets a translator again.
    app->setTranslator(new krt::KAppTranslators);
}

void tst_ModuleLoad::createAfterDeleteMakesAFreshFactory()
{
    m_module.create();
    QPointer<QObject> first = StagedModule::factory();
    m_module.destroy();
    // A new factory may reuse the old address, so the old one is checked for null rather than
    // compared with the new.
    QVERIFY(first.isNull());
    m_module.create();
    QVERIFY(StagedModule::factory());
    QCOMPARE(factoriesOfApplication(), 1);
}

KVESK_TEST_MAIN(tst_ModuleLoad)

#include "tst_moduleload.moc"
