// The bundled sample: opens the headless view, draws a frame and writes it
// as a PNG screenshot.
//
//   sample [--frames N] [--screenshot FILE] [GAME_FOLDER]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCObject.h"
#include "platform/CCCommon.h"
#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCPngWriter.h"

USING_NS_CC;

namespace {

const char* kVertexShader =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "varying lowp vec4 v_color;\n"
    "void main() { gl_Position = a_position; v_color = a_color; }\n";

const char* kFragmentShader =
    "varying lowp vec4 v_color;\n"
    "void main() { gl_FragColor = v_color; }\n";

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        CCLog("shader compile failed: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool drawFrame(int frame)
{
    static GLuint program = 0;
    if (!program) {
        GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (!vs || !fs) {
            return false;
        }
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_color");
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            CCLog("program link failed");
            return false;
        }
    }
    glClearColor(0.1f, 0.12f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    float shift = 0.002f * static_cast<float>(frame % 100);
    const GLfloat positions[] = { -0.6f + shift, -0.5f, 0.6f + shift, -0.5f, 0.0f + shift, 0.6f };
    const GLubyte colors[] = { 255, 64, 64, 255, 64, 255, 64, 255, 64, 64, 255, 255 };
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return glGetError() == GL_NO_ERROR;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 60;
    std::string screenshot = "screenshot.png";
    std::string gameFolder = "samples";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (argv[i][0] != '-') {
            gameFolder = argv[i];
        } else {
            fprintf(stderr, "usage: %s [--frames N] [--screenshot FILE] [GAME_FOLDER]\n", argv[0]);
            return 2;
        }
    }
    if (frames < 1) {
        frames = 1;
    }

    const int width = 640, height = 960;
    CCGLContextLinux* pContext = CCGLContextLinux::createHeadless(width, height);
    if (!pContext) {
        CCLog("cannot open the headless view: %s", CCGLContextLinux::lastError().c_str());
        return 1;
    }
    CCLog("stage2d %s, game folder %s", stage2dVersion(), gameFolder.c_str());

    for (int frame = 0; frame < frames; ++frame) {
        if (!drawFrame(frame)) {
            CCLog("drawing failed at frame %d", frame);
            delete pContext;
            return 1;
        }
        if (frame + 1 < frames) {
            pContext->swapBuffers();
        }
        CCPoolManager::sharedPoolManager()->pop();
    }

    std::vector<unsigned char> pixels = pContext->readPixels(0, 0, width, height);
    bool ok = writePngRGBA(screenshot.c_str(), pixels.data(), width, height, true);
    if (!ok) {
        CCLog("cannot write %s", screenshot.c_str());
    } else {
        CCLog("wrote %s after %d frames", screenshot.c_str(), frames);
    }
    delete pContext;
    CCPoolManager::purgePoolManager();
    return ok ? 0 : 1;
}
