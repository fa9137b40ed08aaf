export { default } from "@/chrome/PlainStack";
