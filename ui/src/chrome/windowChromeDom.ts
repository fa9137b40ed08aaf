// The window's own frame on an undecorated window: a close button and, in
// window mode, a drag region. They live on document.body, outside React, so
// they stay on top of every screen.

export const HEADER_HEIGHT = 64;

const CLOSE_ID = "window-close-btn";
const DRAG_ID = "window-drag-region";
const SVG_NS = "http://www.w3.org/2000/svg";

export interface ChromeOptions {
  mode: string;
  hasBack: boolean;
  iconColor: string;
  onClose(): void;
  onDragStart(): void;
}

function closeButton(options: ChromeOptions): HTMLElement {
  const button = document.createElement("div");
  button.id = CLOSE_ID;
  button.setAttribute("role", "button");
  button.setAttribute("aria-label", "Close");
  Object.assign(button.style, {
    position: "fixed",
    top: "4px",
    right: "4px",
    width: "28px",
    height: "28px",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    cursor: "pointer",
    zIndex: "99999",
    borderRadius: "6px",
    border: "2px solid transparent",
    background: "transparent",
    color: options.iconColor,
    transition: "all 0.15s ease",
    boxSizing: "border-box",
  });
  button.addEventListener("mouseenter", () => {
    button.style.background = "rgba(255, 255, 255, 0.1)";
    button.style.borderColor = "rgba(170, 170, 170, 0.3)";
  });
  button.addEventListener("mouseleave", () => {
    button.style.background = "transparent";
    button.style.borderColor = "transparent";
  });
  button.addEventListener("click", () => options.onClose());

  const svg = document.createElementNS(SVG_NS, "svg");
  for (const [name, value] of Object.entries({
    width: "18",
    height: "18",
    viewBox: "0 0 24 24",
    fill: "none",
    stroke: "currentColor",
    "stroke-width": "2",
    "stroke-linecap": "round",
    "stroke-linejoin": "round",
  })) {
    svg.setAttribute(name, value);
  }
  svg.style.pointerEvents = "none";
  for (const [x1, y1, x2, y2] of [
    [18, 6, 6, 18],
    [6, 6, 18, 18],
  ]) {
    const line = document.createElementNS(SVG_NS, "line");
    line.setAttribute("x1", String(x1));
    line.setAttribute("y1", String(y1));
    line.setAttribute("x2", String(x2));
    line.setAttribute("y2", String(y2));
    svg.appendChild(line);
  }
  button.appendChild(svg);
  return button;
}

function dragRegion(options: ChromeOptions): HTMLElement {
  const region = document.createElement("div");
  region.id = DRAG_ID;
  Object.assign(region.style, {
    position: "fixed",
    top: "0",
    left: options.hasBack ? "50px" : "0",
    right: "40px",
    height: `${HEADER_HEIGHT}px`,
    cursor: "grab",
    zIndex: "99998",
    userSelect: "none",
  });
  region.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    options.onDragStart();
  });
  return region;
}

/** Adds the chrome for these options; the returned function removes it again. */
export function mountWindowChrome(options: ChromeOptions): () => void {
  const elements = [closeButton(options)];
  if (options.mode === "window") elements.push(dragRegion(options));
  for (const element of elements) document.body.appendChild(element);
  return () => {
    for (const element of elements) element.remove();
  };
}
