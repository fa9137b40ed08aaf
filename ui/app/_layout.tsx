import "../src/global.css";

import { RootLayout } from "@/boot/RootLayout";
import { wrapWithCrashReporting } from "@/updates/crashBoundary";

export default wrapWithCrashReporting(RootLayout);
