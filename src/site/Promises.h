#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>

namespace quorlet {

// A promise shared by the steps of one request, already started: the future it gives is running.
template <class T> std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// Finishes the promise with its one result.
template <class T, class V> void fulfil(QPromise<T>& promise, V&& value)
{
    promise.addResult(std::forward<V>(value));
    promise.finish();
}

} // namespace quorlet
