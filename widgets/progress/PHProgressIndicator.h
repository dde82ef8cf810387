#pragma once
// PHProgressIndicator: a view that shows a determinate progress value from
// 0.0 to 1.0. The progress overlay hands its own progress to an indicator
// that is one of these.

class PHProgressIndicator {
public:
    virtual ~PHProgressIndicator() = default;
    virtual float progress() const = 0;
    virtual void setProgress(float progress) = 0;
};
