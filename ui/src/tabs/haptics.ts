// Haptic feedback has no effect on the desktop; the calls stay where the screens make them.
export function light(): void {}
export function medium(): void {}
export function heavy(): void {}
export function success(): void {}
export function error(): void {}
