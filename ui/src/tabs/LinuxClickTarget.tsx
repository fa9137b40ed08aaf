import { useEffect, useRef } from "react";

import { useRootStore } from "@/stores/RootStoreContext";

import { OVERLAY_BOTTOM } from "./MainButtonOverlay";
import { speedtestButton } from "./speedtestButton";

const SIZE = 105;
const PRESS_GAP_MS = 500;

function onLinuxHost(): boolean {
  return typeof navigator !== "undefined" && /Linux/.test(navigator.platform ?? "");
}

/**
 * A plain DOM target over the big button on Linux hosts, whose web view can
 * drop clicks on the transformed button; it toggles at most every 500 ms.
 */
export function LinuxClickTarget({ index, hidden }: { index: number; hidden: boolean }) {
  const { vpn } = useRootStore();
  const lastPress = useRef(0);

  useEffect(() => {
    if (!onLinuxHost() || hidden || (index !== 0 && index !== 1)) return;
    const target = document.createElement("div");
    target.id = "main-button-click-target";
    Object.assign(target.style, {
      position: "fixed",
      width: `${SIZE}px`,
      height: `${SIZE}px`,
      borderRadius: `${SIZE / 2}px`,
      bottom: `${OVERLAY_BOTTOM + 62.5}px`,
      left: `calc(50% - ${SIZE / 2}px)`,
      zIndex: "99997",
      cursor: "pointer",
    });
    target.addEventListener("mousedown", (event) => {
      event.preventDefault();
      event.stopPropagation();
      const now = Date.now();
      if (now - lastPress.current < PRESS_GAP_MS) return;
      lastPress.current = now;
      if (index === 0) void vpn.toggle();
      else speedtestButton.press();
    });
    document.body.appendChild(target);
    return () => target.remove();
  }, [index, hidden, vpn]);

  return null;
}
