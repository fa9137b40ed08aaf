import { useEffect, useState } from "react";

import { isShell } from "@/shell/bridge";
import { command } from "@/shell/commands";
import { currentWindow } from "@/shell/window";
import { useTheme } from "@/theme/ThemeProvider";
import { pageConsole } from "@/utils/Logger";

import { mountWindowChrome } from "./windowChromeDom";

async function closeToTray(): Promise<void> {
  try {
    await currentWindow.hide();
    await command("set_window_visible_cmd", { visible: false });
  } catch (error) {
    pageConsole.warn("Failed to close to tray:", error);
  }
}

function startDragging(): void {
  currentWindow.startDragging().catch(() => undefined);
}

/** Close button and drag region of the frameless window; nothing outside the shell. */
export function WindowChrome({ hasBack }: { hasBack: boolean }) {
  const inShell = isShell();
  const { colors } = useTheme();
  const [mode, setMode] = useState("tray");

  useEffect(() => {
    if (!inShell) return;
    let live = true;
    command("get_window_mode")
      .then((answer) => live && setMode(answer || "tray"))
      .catch(() => undefined);
    const onChange = (event: Event) => setMode(String((event as CustomEvent).detail));
    window.addEventListener("window-mode-changed", onChange);
    return () => {
      live = false;
      window.removeEventListener("window-mode-changed", onChange);
    };
  }, [inShell]);

  useEffect(() => {
    if (!inShell) return;
    return mountWindowChrome({
      mode,
      hasBack,
      iconColor: colors.textTertiary,
      onClose: () => void closeToTray(),
      onDragStart: startDragging,
    });
  }, [inShell, mode, hasBack, colors.textTertiary]);

  return null;
}
