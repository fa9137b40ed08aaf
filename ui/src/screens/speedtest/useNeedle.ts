import { useEffect, useRef, useState } from "react";

import { DIAL_START, stepNeedle, targetAngle } from "./needle";
import type { SpeedtestUiProgress } from "./progress";

const PING_SWING_MS = 16;

/** The needle's shown angle, eased towards the phase's target on every animation frame. */
export function useNeedle(progress: SpeedtestUiProgress): number {
  const [shown, setShown] = useState(DIAL_START);
  const angle = useRef(DIAL_START);
  useEffect(() => {
    const seconds = () => performance.now() / 1000;
    let target = targetAngle(progress, seconds());
    const swinging = progress.phase === "ping";
    const swing = swinging
      ? setInterval(() => (target = targetAngle(progress, seconds())), PING_SWING_MS)
      : undefined;
    let frame: number | undefined;
    const tick = () => {
      const next = stepNeedle(angle.current, target);
      if (next !== angle.current) {
        angle.current = next;
        setShown(next);
      }
      frame = swinging || next !== target ? requestAnimationFrame(tick) : undefined;
    };
    frame = requestAnimationFrame(tick);
    return () => {
      clearInterval(swing);
      if (frame !== undefined) cancelAnimationFrame(frame);
    };
  }, [progress]);
  return shown;
}
