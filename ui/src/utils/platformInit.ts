// Runs once per page: every console message redacted, no context menu,
// Promise.withResolvers where the web view lacks it, and font preloading so that the
// first frame draws in the right faces.
import { useLayoutEffect, useState } from "react";

import { pageConsole, redactConsole } from "@/utils/Logger";

const FONTS: readonly [family: string, weight: number][] = [
  ["Inter-Regular", 400],
  ["Inter-Medium", 500],
  ["Inter-SemiBold", 600],
  ["Inter-Bold", 700],
  ["SpaceMono", 400],
];
const SAMPLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const FONT_LOAD_LIMIT_MS = 3000;
const FONTS_READY_LIMIT_MS = 2000;
const NO_FONT_API_WAIT_MS = 500;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function installPageBasics(): void {
  redactConsole();
  if (typeof window !== "undefined") {
    window.addEventListener("contextmenu", (event) => event.preventDefault());
  }
  const P = Promise as unknown as { withResolvers?: unknown };
  if (typeof P.withResolvers !== "function") {
    P.withResolvers = function withResolvers<T>() {
      let resolve!: (value: T) => void;
      let reject!: (reason?: unknown) => void;
      const promise = new Promise<T>((res, rej) => {
        resolve = res;
        reject = rej;
      });
      return { promise, resolve, reject };
    };
  }
}

function appendPreloader(): void {
  const holder = document.createElement("div");
  holder.id = "font-preloader";
  holder.setAttribute("aria-hidden", "true");
  Object.assign(holder.style, {
    position: "absolute",
    left: "-9999px",
    top: "-9999px",
    visibility: "hidden",
    pointerEvents: "none",
    width: "0",
    height: "0",
    overflow: "hidden",
  });
  for (const [family, weight] of FONTS) {
    const span = document.createElement("span");
    span.style.fontFamily = family;
    span.style.fontWeight = String(weight);
    span.textContent = SAMPLE;
    holder.appendChild(span);
  }
  document.body.appendChild(holder);
}

async function preloadFonts(): Promise<void> {
  appendPreloader();
  const fonts = document.fonts;
  if (!fonts || typeof fonts.load !== "function") {
    await sleep(NO_FONT_API_WAIT_MS);
    return;
  }
  const loads = FONTS.map(([family]) => fonts.load(`16px "${family}"`).catch(() => undefined));
  await Promise.race([Promise.all(loads), sleep(FONT_LOAD_LIMIT_MS)]);
  await Promise.race([fonts.ready, sleep(FONTS_READY_LIMIT_MS)]);
}

function whenDocumentLoaded(): Promise<void> {
  if (document.readyState === "complete") return Promise.resolve();
  return new Promise((resolve) => window.addEventListener("load", () => resolve(), { once: true }));
}

async function runPlatformInit(): Promise<void> {
  if (typeof document === "undefined") return;
  try {
    await whenDocumentLoaded();
    await preloadFonts();
  } catch (error) {
    pageConsole.warn("Font preloading error:", error);
  }
}

installPageBasics();

let started: Promise<void> | null = null;

export function platformInit(): Promise<void> {
  started ??= runPlatformInit();
  return started;
}

export function usePlatformInit(): boolean {
  const [done, setDone] = useState(false);
  useLayoutEffect(() => {
    let live = true;
    platformInit().then(() => live && setDone(true));
    return () => {
      live = false;
    };
  }, []);
  return done;
}
