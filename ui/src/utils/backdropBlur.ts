// WebKit draws a backdrop filter only on a layer of its compositor. A web view that draws
// without the compositor (no GPU, so no OpenGL in hardware) accepts the property and
// leaves the backdrop sharp; it then has no 3D transforms either, which a media feature
// reports. Chromium composites always, with or without a GPU.
let drawn: boolean | undefined;

/** Whether the page's web view blurs what lies behind a backdrop filter. */
export function backdropBlurDrawn(): boolean {
  drawn ??= measure();
  return drawn;
}

function measure(): boolean {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return false;
  const supported =
    typeof CSS !== "undefined" &&
    (CSS.supports("backdrop-filter", "blur(1px)") ||
      CSS.supports("-webkit-backdrop-filter", "blur(1px)"));
  return supported && window.matchMedia("(-webkit-transform-3d)").matches;
}
