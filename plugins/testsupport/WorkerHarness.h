// Drives one worker of a workflow element outside a runner: a producer feeds
// the worker's input bus, a sink reads its output bus (WorkerHarness);
// WorkerTest does it in a test that makes a workbench and a plug-in object.
#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <vector>

#include <zq/Task.h>
#include <zq/Workflow.h>

#include "PluginTestSupport.h"

namespace zq_test {

template <class WorkerT, class TaskT>
class WorkerHarness {
protected:
    // The worker's actor and a peer, both instances of element protoId.
    void createActors(const QString &protoId, const QString &actorId, const QString &otherId) {
        Zq::Workflow::ActorPrototype *proto = Zq::Workflow::WorkflowEnv::getProtoRegistry()->getProto(protoId);
        ASSERT_NE(proto, nullptr);
        actor.reset(proto->createInstance(actorId));
        other.reset(proto->createInstance(otherId));
    }
    // A fresh context in dir, and buses: producer -> worker -> sink.
    void connectBuses(const QString &dir) {
        worker.reset();
        buses.clear();
        context.reset(new Zq::Workflow::WorkflowContext(dir));
        auto bus = [this](Zq::Workflow::Port *p) {
            buses.emplace_back(new Zq::Workflow::IntegralBus(p, context.get()));
            return buses.back().get();
        };
        producer = bus(other->getPort("out"));
        in = bus(actor->getPort("in"));
        out = bus(actor->getPort("out"));
        sink = bus(other->getPort("in"));
        producer->addConsumer(in, {});
        out->addConsumer(sink, {});
    }
    void startWorker() {
        worker.reset(new WorkerT(actor.get()));
        worker->setContext(context.get());
        worker->addCommunication("in", in);
        worker->addCommunication("out", out);
        worker->init();
    }
    // Starts the worker: it idles (no task, output open) until the input
    // ends, then the next tick ends it and its output.
    void expectIdleUntilTheInputEnds() {
        startWorker();
        EXPECT_EQ(worker->tick(), nullptr);
        EXPECT_FALSE(worker->isDone());
        EXPECT_FALSE(out->isEnded());
        producer->setEnded();
        EXPECT_EQ(worker->tick(), nullptr);
        EXPECT_TRUE(worker->isDone());
        EXPECT_TRUE(out->isEnded());
    }
    // Puts data on the input; with metadataUrl, the message comes from that file.
    void sendData(const QVariantMap &data, const QString &metadataUrl) {
        int id = -1;
        if (!metadataUrl.isEmpty()) {
            Zq::MessageMetadata md(metadataUrl, "Dataset 1");
            context->getMetadataStorage().put(md);
            id = md.getId();
        }
        producer->put(Zq::Workflow::Message(producer->getBusType(), data, id));
    }
    // The task of the next tick; a failure when the tick gives none of type TaskT.
    std::unique_ptr<TaskT> tickTask() {
        Zq::Task *t = worker->tick();
        auto *task = qobject_cast<TaskT *>(t);
        EXPECT_NE(task, nullptr) << (t ? t->getError().toStdString() : "no task");
        if (task == nullptr) {
            delete t;
        }
        return std::unique_ptr<TaskT>(task);
    }
    // Frees what the harness made, the worker first.
    void releaseWorker() {
        worker.reset();
        buses.clear();
        context.reset();
        actor.reset();
        other.reset();
    }

    std::unique_ptr<Zq::Workflow::Actor> actor, other;
    std::unique_ptr<Zq::Workflow::WorkflowContext> context;
    std::vector<std::unique_ptr<Zq::Workflow::IntegralBus>> buses;
    Zq::Workflow::IntegralBus *producer = nullptr, *in = nullptr, *out = nullptr, *sink = nullptr;
    std::unique_ptr<WorkerT> worker;
};

// A PluginTest whose worker WorkerT of element protoId (actor actorId, peer
// otherId) runs on buses in a temporary folder.
template <class PluginT, class WorkerT, class TaskT>
class WorkerTest : public PluginTest<PluginT>, protected WorkerHarness<WorkerT, TaskT> {
protected:
    void startWorkerTest(const QString &protoId, const QString &actorId, const QString &otherId) {
        this->startPlugin();
        ASSERT_NO_FATAL_FAILURE(this->createActors(protoId, actorId, otherId));
        this->connectBuses(work.path());
    }
    void TearDown() override {
        this->releaseWorker();
        PluginTest<PluginT>::TearDown();
    }
    // Puts the URLs of a read file (and its mate) on the input.
    void sendReads(const QString &url1, const QString &url2 = QString(), const QString &metadataUrl = QString()) {
        QVariantMap data;
        data["reads-url1"] = url1;
        data["reads-url2"] = url2;
        this->sendData(data, metadataUrl);
    }
    // The task of the tick after the URLs of a read file (and its mate) were
    // put on the input (sendReads, tickTask).
    std::unique_ptr<TaskT> taskFor(const QString &url1, const QString &url2 = QString(), const QString &metadataUrl = QString()) {
        sendReads(url1, url2, metadataUrl);
        return this->tickTask();
    }

    QTemporaryDir work;
};

}  // namespace zq_test
